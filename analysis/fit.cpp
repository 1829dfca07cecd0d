#include "analysis/fit.h"

#include <cmath>
#include <cstring>

#include "analysis/fit_rows.h"
#include "analysis/fit_settings.h"
#include "analysis/fit_size.h"
#include "analysis/fit_team.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "base/team.h"
#include "design/step/rowpack.h"
#include "host/files.h"
#include "host/missing.h"
#include "numeric/factor.h"
#include "numeric/fpwatch.h"
#include "numeric/kernels.h"
#include "numeric/logistic.h"
#include "numeric/sparse.h"
#include "numeric/tolerance.h"
#include "state/blockread.h"
#include "state/runpool.h"

namespace {

using namespace qrn_fitrows;

// Dependent columns: relative to the column's sum of squares, so a column of small values is
// kept and collinear columns of a large scale are dropped. The final Hessian: absolute, as
// the columns come scaled, so that the vanishing curvature of separated data is found.
constexpr double kSweepTol = 1e-8;

inline int64_t packed(int64_t k) { return k * (k + 1) / 2; }

// Scratch from the second pool; a failure abandons the group with the host's message.
template <class T>
T *scratch(qrn_run *run, int64_t count, bool *failed) {
  if (*failed) return nullptr;
  const int64_t bytes = (count > 0 ? count : 1) * static_cast<int64_t>(sizeof(T));
  void *p = run->pool2->alloc(run->pool2, bytes, zpool_zero);
  if (p == nullptr) {
    qvnomem(static_cast<int32_t>(bytes > INT32_MAX ? INT32_MAX : bytes));
    run->status = zmax(run->status, 112);
    *failed = true;
  }
  return static_cast<T *>(p);
}

void release(qrn_run *run, void *p) {
  if (p != nullptr) run->pool2->free(run->pool2, p, -1, 0);
}

// What a fit holds of the run: its scratch, its block reader and its team, given back on every
// exit of the fit, a stop of the run that unwinds through it among them.
struct FitHold {
  static constexpr int32_t kMostBlocks = 24;  // the blocks the fit takes, at most
  qrn_run *run;
  qrn_fitteam *team = nullptr;
  qrn_recblocks records{};
  bool reading = false;  // the reader is open
  bool failed = false;   // a block could not be had; every later take gives null
  int32_t held = 0;
  void *blocks[kMostBlocks] = {};

  explicit FitHold(qrn_run *r) : run(r) {}
  FitHold(const FitHold &) = delete;
  FitHold &operator=(const FitHold &) = delete;
  ~FitHold() {
    for (int32_t i = 0; i < held; ++i) release(run, blocks[i]);
    if (reading) qrn_blockread_close(run, &records);
    qrn_fitteam_free(run, team);
  }

  template <class T>
  T *take(int64_t count) {
    T *p = scratch<T>(run, count, &failed);
    if (p != nullptr) blocks[held++] = p;
    return p;
  }
  // Gives a block back before the fit ends.
  void give(void *p) {
    for (int32_t i = 0; p != nullptr && i < held; ++i) {
      if (blocks[i] != p) continue;
      release(run, p);
      blocks[i] = nullptr;
      return;
    }
  }
  int32_t open_reader(const qrn_work *work, int32_t nused) {
    if (qrn_blockread_open(run, &records, work->uf[qrn_uf_lreg], work->lregview.length, nused) != 0) return 1;
    reading = true;
    return 0;
  }
};

// The estimates and column flags stay for scoring, kept from group to group while long enough;
// false when they cannot be had.
bool keep_estimates(qrn_run *run, qrn_groupscores &g, int32_t D) {
  if (g.ps_est != nullptr && g.col_dropped != nullptr && g.estcap >= D + 1) return true;
  release(run, g.ps_est);
  release(run, g.col_dropped);
  bool failed = false;
  g.ps_est = scratch<double>(run, D + 1, &failed);
  g.col_dropped = scratch<int32_t>(run, D + 1, &failed);
  g.estcap = failed ? 0 : D + 1;
  if (!failed) return true;
  release(run, g.ps_est);
  g.ps_est = nullptr;
  return false;
}

// Sweeps a packed matrix at pivots 0 .. n-1, with tolerances relative to the diagonal given
// or absolute without one; status[j] stays '0' for a singular pivot. From kWideOrder on, the
// pivots are judged by the blocked Cholesky factorisation that skips the singular ones: its
// pivot of column j is the value the sweep's pivot j has after the pivots before it (the
// Schur complement of the swept ones), which the sweep would take D^3/2 operations to reach.
// The matrix is left swept, or factored; its caller only reads the statuses. The run may stop
// between the factorisation's blocks of rows.
constexpr int32_t kWideOrder = 1000;

void sweep_all(double *a, int32_t n, char *status, double *work, const double *diag) {
  if (n >= kWideOrder) {
    if (diag != nullptr) {
      for (int32_t j = 0; j < n; ++j) work[j] = kSweepTol * std::fabs(diag[j]);
    }
    zcholblk(a, n, kSweepTol, diag != nullptr ? work : nullptr, status, qvstoppoint);
    return;
  }
  for (int32_t j = 0; j < n; ++j) status[j] = '0';
  for (int32_t j = 0; j < n; ++j) {
    qvsweep(a, j, n, status, work, diag != nullptr ? kSweepTol * std::fabs(diag[j]) : kSweepTol);
  }
}

using LregFields = qrn_lregfields;

LregFields lreg_fields(const qrn_recview &v) {
  auto at = [&v](const void *p) { return static_cast<uint32_t>(static_cast<const uint8_t *>(p) - v.buffer); };
  return {at(v.slot[qrn_lreg_weight]), at(v.slot[qrn_lreg_freq]), at(v.slot[qrn_lreg_treat]),
          at(v.block[qrn_lregb_design])};
}

// A compact design block: its runs and their number.
const zrowrun *record_runs(const uint8_t *rec, const LregFields &f, int32_t *n) {
  double count;
  std::memcpy(&count, rec + f.design, sizeof count);
  *n = static_cast<int32_t>(count);
  return reinterpret_cast<const zrowrun *>(rec + f.design + 8);
}

// The entries of n runs at their positions (position null: the design columns), dropped
// columns left out; returns their number, or with stop_at_missing -1 for a missing value (or
// any other value that is not finite, as the passes judge a row), in any column.
int32_t expand_runs(const zrowrun *runs, int32_t n, const int32_t *position, int32_t *idx, double *val,
                    bool stop_at_missing) {
  int32_t count = 0;
  for (int32_t r = 0; r < n; ++r) {
    if (stop_at_missing && is_missing(runs[r].value)) return -1;
    for (int32_t j = runs[r].col; j < runs[r].col + runs[r].len; ++j) {
      const int32_t at = position != nullptr ? position[j] : j;
      if (at < 0) continue;
      idx[count] = at;
      val[count++] = runs[r].value;
    }
  }
  return count;
}

// The dense row of n entries, of order k.
const double *dense_row(const int32_t *idx, const double *val, int32_t n, int32_t k, double *row) {
  std::memset(row, 0, sizeof(double) * static_cast<size_t>(k));
  for (int32_t r = 0; r < n; ++r) row[idx[r]] = val[r];
  return row;
}

// Where a block's records go for the updates of many rows at once.
struct RowsScratch {
  const double **rowptrs;
  double *factors;
  double *work;
  // Compact rows: one record's entries and its dense row, D each.
  int32_t *idx;
  double *val;
  double *dense;
};

// X'WX from one compact record: the products of its entries, or the dense row's update where
// the sparse kernel leaves it to the dense one.
template <bool Unguarded>
void cross_compact(const uint8_t *rec, const LregFields &fields, int32_t D, double f, double *xwx,
                   const RowsScratch &scratch) {
  int32_t nruns = 0;
  const zrowrun *runs = record_runs(rec, fields, &nruns);
  // As zsyrpk judges the row: a host missing value adds nothing (the kernels' 0), another value
  // that is not finite goes to the dense row.
  const int32_t n = expand_runs(runs, nruns, nullptr, scratch.idx, scratch.val, false);
  if constexpr (Unguarded) {
    if (zsyrpksu(scratch.idx, scratch.val, n, f, xwx) >= 0) return;
    zsyrpku(dense_row(scratch.idx, scratch.val, n, D, scratch.dense), D, f, xwx);
  } else {
    zsyrpk(dense_row(scratch.idx, scratch.val, n, D, scratch.dense), D, f, xwx);
  }
}

// X'WX of order D and the WEIGHT x FREQ totals of both groups, from zero; a row with a
// missing value adds only to the totals. Unguarded, a block's rows go in at once.
template <bool Unguarded>
void cross_products(qrn_recblocks *records, const LregFields &fields, int32_t D, bool compact, double *xwx,
                    double *total, const RowsScratch &scratch) {
  std::memset(xwx, 0, sizeof(double) * packed(D));
  total[0] = total[1] = 0.0;
  qrn_recblocks_rewind(records);
  const uint8_t *first = nullptr;
  while (const int32_t n = qrn_recblocks_block(records, &first)) {
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t *rec = first + static_cast<int64_t>(i) * records->length;
      const double f = record_factor(rec, fields);
      total[static_cast<int32_t>(0.5 + record_indicator(rec, fields)) != 0 ? 1 : 0] += f;
      if (compact) {
        cross_compact<Unguarded>(rec, fields, D, f, xwx, scratch);
      } else if constexpr (Unguarded) {
        scratch.rowptrs[i] = record_design(rec, fields);
        scratch.factors[i] = f;
      } else {
        zsyrpk(record_design(rec, fields), D, f, xwx);
      }
    }
    if (Unguarded && !compact) zsyrkpku(scratch.rowptrs, scratch.factors, n, D, xwx, scratch.work);
  }
}

// One pass over the records: the objective, and with derivatives the gradient and Hessian,
// through the guarded kernels or, inside a watched run, their unguarded forms. Each block of
// records goes through two stages: first every record's own terms, which do not depend on one
// another and so overlap in the processor; then, in record order, the sums. Every value is
// computed as a record-by-record pass computes it, and added in the same order.
template <bool Unguarded>
double pass(qrn_fitctx *c, bool derivatives) {
  znrwork *w = c->work;
  const int32_t k = c->k;
  const qrn_lregfields &fields = *c->fields;
  const bool gather = k != c->width;
  if (derivatives) {
    std::memset(w->grad, 0, sizeof(double) * k);
    std::memset(w->hess, 0, sizeof(double) * packed(k));
  }
  qrn_recblocks_rewind(c->records);
  double sum = 0.0;
  const uint8_t *first = nullptr;
  while (const int32_t n = qrn_recblocks_block(c->records, &first)) {
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t *rec = first + static_cast<int64_t>(i) * c->records->length;
      qrn_fitterm &t = c->terms[i];
      const double *row = record_design(rec, fields);
      t.use = !any_missing(row, c->width);
      if (!t.use) continue;
      if (gather) {
        double *x = c->rows + static_cast<int64_t>(i) * k;
        for (int32_t j = 0; j < k; ++j) x[j] = row[c->keep[j]];
        row = x;
      }
      t.x = row;
      t.f = record_factor(rec, fields);
      logistic_term(t, record_code(rec, fields), zddot(row, w->parm, k), derivatives);
    }
    int32_t used = 0;
    for (int32_t i = 0; i < n; ++i) {
      const qrn_fitterm &t = c->terms[i];
      if (!t.use) continue;
      sum += t.f * t.term;
      if (!derivatives) continue;
      if constexpr (Unguarded) {
        c->rowptrs[used] = t.x;
        c->hessfactors[used] = t.f * t.d2;
        c->gradfactors[used] = -t.f * t.d1;
        ++used;
      } else {
        zsyrpk(t.x, k, t.f * t.d2, w->hess);
        zaxpy(w->grad, t.x, k, -t.f * t.d1);
      }
    }
    // The records' updates at once: each element's terms still come in record order.
    if constexpr (Unguarded) {
      zsyrkpku(c->rowptrs, c->hessfactors, used, k, w->hess, c->rowswork);
      zaxpymu(w->grad, c->rowptrs, c->gradfactors, used, k, c->rowswork);
    }
  }
  if (derivatives) zscal(w->grad, w->grad, k, -1.0);
  return sum;
}

// The pass over compact rows: as pass(), each record's terms from its entries, its updates the
// products of its entries (numeric/sparse.h), and the dense row's where the sparse kernels
// leave a record to the dense ones; the guarded pass takes the dense rows throughout.
template <bool Unguarded>
double pass_compact(qrn_fitctx *c, bool derivatives) {
  znrwork *w = c->work;
  const int32_t k = c->k;
  const qrn_lregfields &fields = *c->fields;
  if (derivatives) {
    std::memset(w->grad, 0, sizeof(double) * k);
    std::memset(w->hess, 0, sizeof(double) * packed(k));
  }
  // A product left out must be a zero: so the parameters must be finite.
  const bool sparse_eta = zallfinite(w->parm, k) != 0;
  qrn_recblocks_rewind(c->records);
  double sum = 0.0;
  const uint8_t *first = nullptr;
  while (const int32_t n = qrn_recblocks_block(c->records, &first)) {
    int32_t at = 0;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t *rec = first + static_cast<int64_t>(i) * c->records->length;
      qrn_fitterm &t = c->terms[i];
      int32_t nruns = 0;
      const zrowrun *runs = record_runs(rec, fields, &nruns);
      int32_t *idx = c->entidx + at;
      double *val = c->entval + at;
      const int32_t count = expand_runs(runs, nruns, c->position, idx, val, true);
      t.use = count >= 0;
      if (!t.use) continue;
      t.first = at;
      t.count = count;
      at += count;
      t.f = record_factor(rec, fields);
      const double eta =
          sparse_eta ? zddotsp(idx, val, count, w->parm) : zddot(dense_row(idx, val, count, k, c->dense), w->parm, k);
      logistic_term(t, record_code(rec, fields), eta, derivatives);
    }
    for (int32_t i = 0; i < n; ++i) {
      const qrn_fitterm &t = c->terms[i];
      if (!t.use) continue;
      sum += t.f * t.term;
      if (!derivatives) continue;
      const int32_t *idx = c->entidx + t.first;
      const double *val = c->entval + t.first;
      if constexpr (Unguarded) {
        if (zsyrpksu(idx, val, t.count, t.f * t.d2, w->hess) < 0) {
          zsyrpku(dense_row(idx, val, t.count, k, c->dense), k, t.f * t.d2, w->hess);
        }
        if (zaxpysu(w->grad, idx, val, t.count, -t.f * t.d1) < 0) {
          zaxpyu(w->grad, dense_row(idx, val, t.count, k, c->dense), k, -t.f * t.d1);
        }
      } else {
        const double *x = dense_row(idx, val, t.count, k, c->dense);
        zsyrpk(x, k, t.f * t.d2, w->hess);
        zaxpy(w->grad, x, k, -t.f * t.d1);
      }
    }
  }
  if (derivatives) zscal(w->grad, w->grad, k, -1.0);
  return sum;
}

// A pass asked for at the point of the last one, for no more than that pass stored, returns
// what it stored (equal parameters give equal bits). A pass is made unguarded under a watch of
// the floating-point flags (numeric/fpwatch.h) and redone guarded when the watch says so; the
// logistic terms of events and non-events never reach the host's hook, so nothing of the
// unguarded pass is seen twice. An objective asked for right after derivatives (the start,
// and the first trial of every line search) is usually followed by the derivatives at the
// same point, so an unguarded pass computes them as well; during backtracking it does not.
// A guarded pass never computes what it was not asked for: a fault of the derivatives at a
// point the search rejects would reach the hook where only the objective was asked for.
double evaluate(qrn_fitctx *c, bool derivatives) {
  znrwork *w = c->work;
  const int32_t kind = derivatives ? 2 : 1;
  const bool after_derivatives = c->lastasked != 1;
  c->lastasked = kind;
  const size_t bytes = sizeof(double) * static_cast<size_t>(c->k);
  if (c->lastkind >= kind && std::memcmp(c->lastparm, w->parm, bytes) == 0) return c->fval;
  c->lastkind = 0;  // a pass the host's hook ends stores nothing
  int32_t stored = kind;
  double sum = 0.0;
  zfpwatch watch{};
  bool done = false;
  if (c->unguarded && zfpwatchstart(&watch)) {
    ++c->passes;
    const bool both = derivatives || after_derivatives;
    int32_t redo = 0;
    if (c->runs > 0) {
      sum = pass_compact<true>(c, both);
    } else if (c->team != nullptr) {
      sum = qrn_fitteam_pass(c->team, c, both, &watch, &redo);
    } else {
      sum = pass<true>(c, both);
    }
    done = zfpwatchend(&watch) == 0 && redo == 0;
    // A pass on one thread meets a stop at each block it takes from the work file; the team's
    // members read their records in place, so the run may stop between its passes.
    if (c->team != nullptr) qvstoppoint();
    if (done) {
      stored = both ? 2 : 1;
    } else {
      c->unguarded = 0;  // what made it redo would likely come again
    }
  }
  if (!done) {
    ++c->passes;
    sum = c->runs > 0 ? pass_compact<false>(c, derivatives) : pass<false>(c, derivatives);
  }
  c->fval = sum;
  std::memcpy(c->lastparm, w->parm, bytes);
  c->lastkind = stored;
  return sum;
}

// The fit of qrn_fit_psmodel, its passes shared by the team where there is one.
int32_t fit_group(const qrn_work *work, qrn_group *group, FitHold &hold) {
  qrn_groupscores &g = group->scores;
  qrn_run *run = hold.run;
  qrn_fitteam *team = hold.team;
  const int32_t D = group->designwidth;

  if (!keep_estimates(run, g, D)) return 1;
  std::memset(g.col_dropped, 0, sizeof(int32_t) * (D + 1));
  g.n_dropped = 0;
  g.fit_failed = 0;

  double *xwx = hold.take<double>(packed(D));
  double *diag = hold.take<double>(D);
  double *sweepwork = hold.take<double>(D + 1);
  char *status = hold.take<char>(D + 1);
  if (hold.failed) return 1;

  // Cross-products and the group totals, unguarded under a watch and redone guarded when it
  // says so.
  const LregFields fields = lreg_fields(work->lregview);
  if (hold.open_reader(work, group->nused) != 0) return 1;
  qrn_recblocks &records = hold.records;
  const bool compact = group->designruns > 0;
  qrn_note_wide_design(group, records.perblock);
  RowsScratch rows_scratch{hold.take<const double *>(records.perblock),
                           hold.take<double>(records.perblock),
                           compact ? nullptr : hold.take<double>(zrowswork(D)),
                           compact ? hold.take<int32_t>(D) : nullptr,
                           compact ? hold.take<double>(D) : nullptr,
                           compact ? hold.take<double>(D) : nullptr};
  if (hold.failed) return 1;
  double total[2] = {0.0, 0.0};
  zfpwatch watch{};
  bool crossed = false;
  if (zfpwatchstart(&watch)) {
    int32_t redo = 0;
    if (team != nullptr) {
      redo = qrn_fitteam_cross(team, &fields, D, xwx, total, &watch);
    } else {
      cross_products<true>(&records, fields, D, compact, xwx, total, rows_scratch);
    }
    crossed = zfpwatchend(&watch) == 0 && redo == 0;
  }
  if (!crossed) cross_products<false>(&records, fields, D, compact, xwx, total, rows_scratch);
  for (void *a : {static_cast<void *>(rows_scratch.work), static_cast<void *>(rows_scratch.idx),
                  static_cast<void *>(rows_scratch.val), static_cast<void *>(rows_scratch.dense)}) {
    hold.give(a);
  }
  if (total[0] <= ztiny || total[1] <= ztiny) {
    qvmsg(kCat, msg_model_not_fitted);
    return 1;
  }
  const double p = total[1] / (total[0] + total[1]);

  // Columns that depend on earlier ones are dropped; the intercept never is.
  for (int32_t j = 0; j < D; ++j) diag[j] = xwx[packed(j) + j];
  sweep_all(xwx, D, status, sweepwork, diag);
  for (int32_t j = 1; j < D; ++j) {
    if (status[j] != '0') continue;
    g.col_dropped[j] = 1;
    if (g.n_dropped++ == 0) qvmsg(kCat, msg_dependent_columns);
    qrn_run_warned(run);
  }
  const int32_t k = D - g.n_dropped;
  g.n_kept = k;
  hold.give(xwx);

  int32_t *keep = hold.take<int32_t>(k);
  qrn_fitterm *terms = hold.take<qrn_fitterm>(records.perblock);
  double *rows = k < D && !compact ? hold.take<double>(int64_t{records.perblock} * k) : nullptr;
  double *hess = hold.take<double>(packed(k));
  double *grad = hold.take<double>(k);
  double *parms = hold.take<double>(3 * (k + 1));
  double *block = hold.take<double>(int64_t{k} * (k + 5) + k);
  double *lastparm = hold.take<double>(k);
  double *gradfactors = hold.take<double>(records.perblock);
  double *rowswork = compact ? nullptr : hold.take<double>(zrowswork(k));
  // Compact rows: a block's entries, k a record at most.
  int32_t *position = compact ? hold.take<int32_t>(D) : nullptr;
  int32_t *entidx = compact ? hold.take<int32_t>(int64_t{records.perblock} * k) : nullptr;
  double *entval = compact ? hold.take<double>(int64_t{records.perblock} * k) : nullptr;
  double *dense = compact ? hold.take<double>(k) : nullptr;
  if (hold.failed) return 1;
  for (int32_t j = 0, n = 0; j < D; ++j) {
    if (position != nullptr) position[j] = g.col_dropped[j] ? -1 : n;
    if (!g.col_dropped[j]) keep[n++] = j;
  }

  double *parm = parms, *prev = parms + (k + 1);
  parm[0] = p < 1.0 ? -std::log(1.0 / p - 1.0) : 0.0;

  znrwork nr{};
  nr.block = block;
  nr.hess = hess;
  nr.grad = grad;
  nr.xprev = prev;
  nr.parm = parm;
  znropts opts = qrn_fit_optimiser(k);
  opts.between = qvstoppoint;  // a wide model's factorisations are long: the run may stop between their blocks
  qrn_fitctx ctx{};
  ctx.work = &nr;
  ctx.k = k;
  ctx.width = D;
  ctx.keep = keep;
  ctx.terms = terms;
  ctx.rows = rows;
  ctx.nused = group->nused;
  ctx.tol = qrn_fit_tolerance;
  ctx.records = &records;
  ctx.fields = &fields;
  ctx.lastparm = lastparm;
  ctx.rowptrs = rows_scratch.rowptrs;
  ctx.hessfactors = rows_scratch.factors;
  ctx.gradfactors = gradfactors;
  ctx.rowswork = rowswork;
  ctx.runs = group->designruns;
  ctx.position = position;
  ctx.entidx = entidx;
  ctx.entval = entval;
  ctx.dense = dense;
  ctx.unguarded = 1;
  ctx.team = team;
  double ridge = 0.0;
  const int32_t rc = znrridge(&ctx, &nr, &opts, &ridge, qrn_lr_loglik, qrn_lr_gradhess, qrn_lr_converged);
  g.fit_passes = ctx.passes;
  if (rc != 0) {
    qvmsg(kCat, msg_model_not_converged);
    qrn_run_warned(run);
    g.fit_failed = 1;
  }

  std::memset(g.ps_est, 0, sizeof(double) * (D + 1));
  for (int32_t j = 0; j < k; ++j) g.ps_est[keep[j]] = parm[j];

  // A Hessian singular at the optimum makes the estimates doubtful.
  sweep_all(hess, k, status, sweepwork, nullptr);
  bool singular = false;
  for (int32_t j = 0; j < k; ++j) singular = singular || status[j] == '0';
  if (singular && !g.fit_failed) {
    qvmsg(kCat, msg_model_not_converged);
    qrn_run_warned(run);
  }
  return 0;
}

}  // namespace

extern "C" {

double qrn_lr_loglik(void *fitctx) { return evaluate(static_cast<qrn_fitctx *>(fitctx), false); }

int32_t qrn_lr_gradhess(void *fitctx) {
  evaluate(static_cast<qrn_fitctx *>(fitctx), true);
  return 0;
}

int32_t qrn_lr_converged(void *fitctx) {
  qrn_fitctx *c = static_cast<qrn_fitctx *>(fitctx);
  ++c->iterations;
  return qrn_fit_converged(c->work->parm, c->work->xprev, c->k, c->tol);
}

int32_t qrn_fit_psmodel(const qrn_work *work, qrn_group *group, qrn_run *run) {
  // A team shares the unguarded passes over dense rows of a group large enough.
  const int32_t members = group->designruns > 0 ? 1 : qrn_fitteam_members(zteamallowed(), group->nused);
  FitHold hold(run);
  if (members >= 2)
    hold.team =
        qrn_fitteam_new(run, work->uf[qrn_uf_lreg], work->lregview.length, group->nused, group->designwidth, members);
  return fit_group(work, group, hold);
}

}  // extern "C"
