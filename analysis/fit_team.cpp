#include "analysis/fit_team.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/fit_rows.h"
#include "base/services.h"
#include "base/team.h"
#include "host/files.h"
#include "numeric/kernels.h"

namespace {

// What the first stage leaves of a piece of records for its second: the records' terms, their
// model rows where columns were dropped, what the kernels take of each, their panel rows of the
// Hessian and the records that go alone into it. A member's own, so that the second stage
// finds it in the member's caches.
struct Piece {
  qrn_fitterm *terms;
  double *rows;
  const double **rowptrs;
  double *hessfactors;
  double *gradfactors;
  double *values;
  double *factors;
  int32_t *alone;  // the places of the records that go alone, in record order
  int32_t nalone;
  double *work;  // the kernels' work, zrowswork(width)
};

}  // namespace

extern "C" struct qrn_fitteam {
  zteam *team;
  int32_t members;
  int32_t width;  // the largest order of a row
  int32_t nused;
  uint32_t length;
  // QRNLREG where the file hands it out, which stays while it is not written: the records of
  // segment s from record s * persegment on.
  const uint8_t **segments;
  int32_t persegment;
  Piece *pieces;  // per member
  int32_t *redo;  // per member: a share set a flag
};

namespace {

using namespace qrn_fitrows;

// Records a member must have for a team to pay for its meetings.
constexpr int32_t kMemberRecords = 2048;
// Records of a piece: what a member takes at once, and then adds to the sums in its turn.
constexpr int32_t kPiece = 256;
// Bytes of QRNLREG asked for in one view: well below what a view's length can hold.
constexpr int64_t kSegmentBytes = int64_t{1} << 30;

// A pass of the team: the members take the pieces one after another as they come to them, fill
// each, and add each to the sums in its turn, the pieces in record order.
struct Run {
  qrn_fitteam *t;
  const zfpwatch *watch;
  const qrn_lregfields *fields;
  int32_t order;        // of the rows: k for a pass, D for the cross-products
  int64_t stride;       // of the panel rows of that order
  const qrn_fitctx *c;  // a pass's context; null for the cross-products
  bool derivatives;
  int32_t npieces;
  std::atomic<int32_t> next{0};  // the next piece to take
  std::atomic<int32_t> turn{0};  // the piece whose terms go into the sums next
  double *matrix;
  double *vector;  // the gradient
  double objective;
  double *totals;  // the cross-products' WEIGHT x FREQ totals of both groups
};

void *take(qrn_run *run, int64_t count, int64_t size) {
  return run->pool2->alloc(run->pool2, (count > 0 ? count : 1) * size, 0);
}

void give(qrn_run *run, void *p) {
  if (p != nullptr) run->pool2->free(run->pool2, p, -1, 0);
}

const uint8_t *record(const qrn_fitteam *t, int64_t i) {
  return t->segments[i / t->persegment] + (i % t->persegment) * t->length;
}

// Record i's panel row of the Hessian and its factor: 0 where the kernel skips the row.
double hessian_row(const Run &r, Piece &p, int32_t i, const double *x, double w) {
  const int64_t at = i * r.stride;
  const int32_t kind = zpanelput(p.values + at, p.factors + at, x, w, r.order);
  if (kind == zrow_alone) p.alone[p.nalone++] = i;
  return kind == zrow_skipped ? 0.0 : w;
}

// The first stage of a pass: the piece's terms, as pass() computes them.
void fill_terms(const Run &r, Piece &p, const uint8_t *first, int32_t n) {
  const qrn_fitctx *c = r.c;
  const int32_t k = c->k;
  const bool gather = k != c->width;
  const double *parm = c->work->parm;
  const uint32_t length = r.t->length;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t *rec = first + static_cast<int64_t>(i) * length;
    qrn_fitterm &term = p.terms[i];
    const double *row = record_design(rec, *r.fields);
    p.rowptrs[i] = row;
    p.hessfactors[i] = p.gradfactors[i] = 0.0;
    term.use = !any_missing(row, c->width);
    if (!term.use) {
      if (r.derivatives) hessian_row(r, p, i, row, 0.0);
      continue;
    }
    if (gather) {
      double *x = p.rows + static_cast<int64_t>(i) * k;
      for (int32_t j = 0; j < k; ++j) x[j] = row[c->keep[j]];
      row = x;
    }
    term.x = row;
    term.f = record_factor(rec, *r.fields);
    logistic_term(term, record_code(rec, *r.fields), zddot(row, parm, k), r.derivatives);
    if (!r.derivatives) continue;
    p.rowptrs[i] = row;
    p.hessfactors[i] = hessian_row(r, p, i, row, term.f * term.d2);
    p.gradfactors[i] = -term.f * term.d1;
  }
}

// The first stage of the cross-products: the piece's rows and factors.
void fill_rows(const Run &r, Piece &p, const uint8_t *first, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t *rec = first + static_cast<int64_t>(i) * r.t->length;
    const double *x = record_design(rec, *r.fields);
    p.rowptrs[i] = x;
    p.hessfactors[i] = hessian_row(r, p, i, x, record_factor(rec, *r.fields));
  }
}

// The piece's panel rows into the Hessian, and where a record goes alone, that record in its
// place: zsyrkpku's terms in its order.
void add_hessian(const Run &r, const Piece &p, int32_t n) {
  int32_t at = 0;
  for (int32_t a = 0; a <= p.nalone; ++a) {
    const int32_t end = a < p.nalone ? p.alone[a] : n;
    zsyrkpanel(p.values + at * r.stride, p.factors + at * r.stride, end - at, r.order, r.matrix);
    if (a < p.nalone) zsyrpku(p.rowptrs[end], r.order, p.hessfactors[end], r.matrix);
    at = end + 1;
  }
}

// The second stage, in the piece's turn: its terms into the sums, in record order, as the pass
// on one thread adds them.
void add_piece(Run &r, const Piece &p, const uint8_t *first, int32_t n) {
  if (r.c == nullptr || r.derivatives) add_hessian(r, p, n);
  if (r.c == nullptr) {
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t *rec = first + static_cast<int64_t>(i) * r.t->length;
      r.totals[static_cast<int32_t>(0.5 + record_indicator(rec, *r.fields)) != 0 ? 1 : 0] +=
          record_factor(rec, *r.fields);
    }
    return;
  }
  if (r.derivatives) zaxpymu(r.vector, p.rowptrs, p.gradfactors, n, r.order, p.work);
  for (int32_t i = 0; i < n; ++i) {
    const qrn_fitterm &term = p.terms[i];
    if (term.use) r.objective += term.f * term.term;
  }
}

// Waits for the piece's turn: briefly on the processor, then giving it up between looks.
void wait_turn(const Run &r, int32_t piece) {
  for (int32_t spins = 0; r.turn.load(std::memory_order_acquire) != piece; ++spins) {
#if defined(__SSE2__)
    if (spins < 256) {
      _mm_pause();
      continue;
    }
#endif
    std::this_thread::yield();
  }
}

// A member's share of a pass, inside the caller's watched run.
void share(void *arg, int32_t member, int32_t /*members*/) {
  Run &r = *static_cast<Run *>(arg);
  qrn_fitteam *t = r.t;
  Piece &p = t->pieces[member];
  zfpwatch mine{};
  zfpwatchjoin(r.watch, &mine);
  for (;;) {
    const int32_t piece = r.next.fetch_add(1, std::memory_order_relaxed);
    if (piece >= r.npieces) break;
    const int64_t lo = int64_t{piece} * kPiece;
    const auto n = static_cast<int32_t>(t->nused - lo < kPiece ? t->nused - lo : kPiece);
    const uint8_t *first = record(t, lo);
    p.nalone = 0;
    if (r.c != nullptr) {
      fill_terms(r, p, first, n);
    } else {
      fill_rows(r, p, first, n);
    }
    wait_turn(r, piece);
    add_piece(r, p, first, n);
    r.turn.store(piece + 1, std::memory_order_release);
  }
  if (zfpwatchleave(r.watch, &mine) != 0) t->redo[member] = 1;
}

int32_t run_pass(Run &r) {
  qrn_fitteam *t = r.t;
  for (int32_t m = 0; m < t->members; ++m) t->redo[m] = 0;
  r.npieces = static_cast<int32_t>((int64_t{t->nused} + kPiece - 1) / kPiece);
  zteamrun(t->team, share, &r);
  for (int32_t m = 0; m < t->members; ++m) {
    if (t->redo[m] != 0) return 1;
  }
  return 0;
}

// Views of every record, a segment at a time; false when the file hands out none.
bool view_records(qrn_run *run, qrn_fitteam *t, void *file) {
  const int64_t per = kSegmentBytes / t->length / kPiece * kPiece;
  t->persegment = static_cast<int32_t>(per > kPiece ? per : kPiece);
  const int64_t count = (int64_t{t->nused} + t->persegment - 1) / t->persegment;
  t->segments = static_cast<const uint8_t **>(take(run, count, sizeof(uint8_t *)));
  if (t->segments == nullptr) return false;
  qvufreset(file, qvuf_rewind);
  bool ok = true;
  for (int64_t s = 0; s < count && ok; ++s) {
    const int64_t n = t->nused - s * t->persegment < t->persegment ? t->nused - s * t->persegment : t->persegment;
    const void *at = nullptr;
    ok = qvufview(file, static_cast<int32_t>(n * t->length), &at) == 0;
    t->segments[s] = static_cast<const uint8_t *>(at);
  }
  qvufreset(file, qvuf_rewind);
  return ok;
}

bool make_piece(qrn_run *run, Piece &p, int32_t width) {
  const int64_t stride = zpanelstride(width);
  p.terms = static_cast<qrn_fitterm *>(take(run, kPiece, sizeof(qrn_fitterm)));
  p.rows = static_cast<double *>(take(run, int64_t{kPiece} * width, sizeof(double)));
  p.rowptrs = static_cast<const double **>(take(run, kPiece, sizeof(double *)));
  p.hessfactors = static_cast<double *>(take(run, kPiece, sizeof(double)));
  p.gradfactors = static_cast<double *>(take(run, kPiece, sizeof(double)));
  p.values = static_cast<double *>(take(run, kPiece * stride, sizeof(double)));
  p.factors = static_cast<double *>(take(run, kPiece * stride, sizeof(double)));
  p.alone = static_cast<int32_t *>(take(run, kPiece, sizeof(int32_t)));
  p.work = static_cast<double *>(take(run, zrowswork(width), sizeof(double)));
  return p.terms && p.rows && p.rowptrs && p.hessfactors && p.gradfactors && p.values && p.factors && p.alone && p.work;
}

void free_piece(qrn_run *run, Piece &p) {
  for (void *a : {static_cast<void *>(p.terms), static_cast<void *>(p.rows), static_cast<void *>(p.rowptrs),
                  static_cast<void *>(p.hessfactors), static_cast<void *>(p.gradfactors), static_cast<void *>(p.values),
                  static_cast<void *>(p.factors), static_cast<void *>(p.alone), static_cast<void *>(p.work)}) {
    give(run, a);
  }
}

}  // namespace

extern "C" {

int32_t qrn_fitteam_members(int32_t allowed, int32_t nused) {
  const int32_t most = nused / kMemberRecords;
  return allowed < most ? allowed : most;
}

qrn_fitteam *qrn_fitteam_new(qrn_run *run, void *file, uint32_t length, int32_t nused, int32_t width, int32_t members) {
  if (members < 2 || length == 0 || nused < 1) return nullptr;
  auto *t = static_cast<qrn_fitteam *>(take(run, 1, sizeof(qrn_fitteam)));
  if (t == nullptr) return nullptr;
  *t = qrn_fitteam{};
  t->members = members;
  t->width = width;
  t->nused = nused;
  t->length = length;
  t->pieces = static_cast<Piece *>(take(run, members, sizeof(Piece)));
  t->redo = static_cast<int32_t *>(take(run, members, sizeof(int32_t)));
  bool ok = t->pieces != nullptr && t->redo != nullptr;
  if (t->pieces != nullptr) std::memset(t->pieces, 0, sizeof(Piece) * static_cast<size_t>(members));
  for (int32_t m = 0; ok && m < members; ++m) ok = make_piece(run, t->pieces[m], width);
  ok = ok && view_records(run, t, file);
  if (ok) t->team = zteamnew(members);
  if (t->team == nullptr) {
    qrn_fitteam_free(run, t);
    return nullptr;
  }
  return t;
}

void qrn_fitteam_free(qrn_run *run, qrn_fitteam *team) {
  if (team == nullptr) return;
  zteamfree(team->team);
  for (int32_t m = 0; team->pieces != nullptr && m < team->members; ++m) free_piece(run, team->pieces[m]);
  give(run, team->pieces);
  give(run, team->segments);
  give(run, team->redo);
  give(run, team);
}

int32_t qrn_fitteam_cross(qrn_fitteam *team, const qrn_lregfields *fields, int32_t D, double *xwx, double *total,
                          const zfpwatch *watch) {
  std::memset(xwx, 0, sizeof(double) * static_cast<size_t>(int64_t{D} * (D + 1) / 2));
  total[0] = total[1] = 0.0;
  Run r{};
  r.t = team;
  r.watch = watch;
  r.fields = fields;
  r.order = D;
  r.stride = zpanelstride(D);
  r.matrix = xwx;
  r.totals = total;
  return run_pass(r);
}

double qrn_fitteam_pass(qrn_fitteam *team, qrn_fitctx *c, int32_t derivatives, const zfpwatch *watch, int32_t *redo) {
  znrwork *w = c->work;
  const int32_t k = c->k;
  if (derivatives) {
    std::memset(w->grad, 0, sizeof(double) * static_cast<size_t>(k));
    std::memset(w->hess, 0, sizeof(double) * static_cast<size_t>(int64_t{k} * (k + 1) / 2));
  }
  Run r{};
  r.t = team;
  r.watch = watch;
  r.fields = c->fields;
  r.order = k;
  r.stride = zpanelstride(k);
  r.c = c;
  r.derivatives = derivatives != 0;
  r.matrix = w->hess;
  r.vector = w->grad;
  *redo = run_pass(r);
  if (derivatives) zscal(w->grad, w->grad, k, -1.0);
  return r.objective;
}

}  // extern "C"
