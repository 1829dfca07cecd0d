#include "analysis/fit_team.h"

#include <atomic>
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

// Records a member must have for a team to pay for its meetings.
constexpr int32_t kMemberRecords = 2048;
// Records of a chunk, the unit of the terms; a block, the unit of the sums, is chunks of about
// kBlockBytes of what the terms leave, so that the members meet seldom, and at most kMostChunks.
constexpr int32_t kChunk = 1024;
constexpr int64_t kBlockBytes = 8 << 20;
constexpr int32_t kLeastChunks = 4, kMostChunks = 64;
// Parts of the sums: the first, of the gradient, the objective and the totals, then the
// Hessian's tiles cut into as many as there are members, up to 64.
constexpr int32_t kMaxParts = 65;
// Bytes of QRNLREG asked for in one view: well below what a view's length can hold.
constexpr int64_t kSegmentBytes = int64_t{1} << 30;

// What the terms of a block leave for its sums: per chunk, the rows that enter them (the used
// records' model rows, gathered where columns were dropped) from the chunk's first place on,
// with their factors and their terms of the objective.
struct Block {
  const double **rowptrs;
  double *hessfactors;
  double *gradfactors;
  double *objective;
  double *rows;  // gathered model rows, width a record
  int32_t *used;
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
  int32_t perblock;  // records of a block
  Block blocks[2];   // block b's terms in blocks[b % 2]
  double **work;     // per member: the kernels' work, zrowswork(width)
  int32_t *redo;     // per member: a share set a flag
};

namespace {

using namespace qrn_fitrows;

// A pass of the team, as a sequence of rounds: round b makes the terms of block b (chunk by
// chunk) and adds those of block b - 1 to the sums (part by part: each part's elements get the
// block's terms in record order, after those of the blocks before). The items of all rounds
// are numbered in order; a member takes the next number and waits until every item of the
// rounds before is done, so any member can do any item and none waits for one to wake.
struct Run {
  qrn_fitteam *t;
  const zfpwatch *watch;
  const qrn_lregfields *fields;
  int32_t order;        // of the rows: k for a pass, D for the cross-products
  const qrn_fitctx *c;  // a pass's context; null for the cross-products
  bool derivatives;
  int32_t nblocks;
  int32_t nparts;
  int32_t lo[kMaxParts], hi[kMaxParts];  // each Hessian part's tiles
  int64_t items;
  alignas(64) std::atomic<int64_t> taken{0};
  alignas(64) std::atomic<int64_t> done{0};
  alignas(64) double *matrix;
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

int32_t block_records(const Run &r, int32_t b) {
  const int32_t most = r.t->perblock;
  const int64_t left = r.t->nused - int64_t{b} * most;
  return static_cast<int32_t>(left < most ? left : most);
}

int32_t block_chunks(const Run &r, int32_t b) { return (block_records(r, b) + kChunk - 1) / kChunk; }

// The items of round b: the parts of block b - 1, then the chunks of block b.
int64_t round_items(const Run &r, int32_t b) {
  return (b > 0 ? r.nparts : 0) + (b < r.nblocks ? block_chunks(r, b) : 0);
}

// The terms of a chunk, as pass() computes them: its used records' rows, factors and terms.
void chunk_terms(const Run &r, int32_t b, int32_t chunk) {
  const qrn_fitctx *c = r.c;
  const int32_t k = c->k;
  const bool gather = k != c->width;
  const double *parm = c->work->parm;
  Block &out = r.t->blocks[b % 2];
  const int32_t at = chunk * kChunk;
  const int32_t n = block_records(r, b) - at < kChunk ? block_records(r, b) - at : kChunk;
  const int64_t first = int64_t{b} * r.t->perblock + at;
  int32_t used = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t *rec = record(r.t, first + i);
    const double *row = record_design(rec, *r.fields);
    if (any_missing(row, c->width)) continue;
    const int32_t place = at + used++;
    if (gather) {
      double *x = out.rows + int64_t{place} * c->width;
      for (int32_t j = 0; j < k; ++j) x[j] = row[c->keep[j]];
      row = x;
    }
    qrn_fitterm term{};
    term.f = record_factor(rec, *r.fields);
    logistic_term(term, record_code(rec, *r.fields), zddot(row, parm, k), r.derivatives);
    out.objective[place] = term.f * term.term;
    out.rowptrs[place] = row;
    out.hessfactors[place] = term.f * term.d2;
    out.gradfactors[place] = -term.f * term.d1;
  }
  out.used[chunk] = used;
}

// The cross-products' rows of a chunk: every record, its factor.
void chunk_rows(const Run &r, int32_t b, int32_t chunk) {
  Block &out = r.t->blocks[b % 2];
  const int32_t at = chunk * kChunk;
  const int32_t n = block_records(r, b) - at < kChunk ? block_records(r, b) - at : kChunk;
  const int64_t first = int64_t{b} * r.t->perblock + at;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t *rec = record(r.t, first + i);
    out.rowptrs[at + i] = record_design(rec, *r.fields);
    out.hessfactors[at + i] = record_factor(rec, *r.fields);
  }
  out.used[chunk] = n;
}

// Part 0 of block b's sums: the gradient and the objective, or the totals.
void add_first_part(Run &r, int32_t b, double *work) {
  const Block &in = r.t->blocks[b % 2];
  const int32_t chunks = block_chunks(r, b);
  if (r.c == nullptr) {
    const int64_t first = int64_t{b} * r.t->perblock;
    for (int32_t i = 0; i < block_records(r, b); ++i) {
      const uint8_t *rec = record(r.t, first + i);
      r.totals[static_cast<int32_t>(0.5 + record_indicator(rec, *r.fields)) != 0 ? 1 : 0] +=
          record_factor(rec, *r.fields);
    }
    return;
  }
  for (int32_t chunk = 0; chunk < chunks; ++chunk) {
    const int32_t at = chunk * kChunk, used = in.used[chunk];
    for (int32_t i = 0; i < used; ++i) r.objective += in.objective[at + i];
    if (r.derivatives) zaxpymu(r.vector, in.rowptrs + at, in.gradfactors + at, used, r.order, work);
  }
}

// Hessian part p of block b's sums: its tiles.
void add_hessian_part(Run &r, int32_t b, int32_t p, double *work) {
  const Block &in = r.t->blocks[b % 2];
  for (int32_t chunk = 0; chunk < block_chunks(r, b); ++chunk) {
    const int32_t at = chunk * kChunk;
    zsyrkpkutiles(in.rowptrs + at, in.hessfactors + at, in.used[chunk], r.order, r.matrix, work, r.lo[p], r.hi[p]);
  }
}

void do_item(Run &r, int32_t b, int64_t item, double *work) {
  if (b > 0 && item < r.nparts) {
    if (item == 0) {
      add_first_part(r, b - 1, work);
    } else {
      add_hessian_part(r, b - 1, static_cast<int32_t>(item), work);
    }
    return;
  }
  const auto chunk = static_cast<int32_t>(item - (b > 0 ? r.nparts : 0));
  if (r.c != nullptr) {
    chunk_terms(r, b, chunk);
  } else {
    chunk_rows(r, b, chunk);
  }
}

// Waits until every item before `first` is done: on the processor a while, giving it up now
// and then, and then asleep until the round's last item is done, so that a member that waits
// long leaves the processor to the others.
void wait_for(const Run &r, int64_t first) {
  int32_t spins = 0;
  for (int64_t done = r.done.load(std::memory_order_acquire); done < first;
       done = r.done.load(std::memory_order_acquire)) {
    if (++spins < 4096) {
#if defined(__SSE2__)
      _mm_pause();
#endif
      if (spins % 512 == 0) std::this_thread::yield();
      continue;
    }
    r.done.wait(done, std::memory_order_acquire);
  }
}

// A member's share of a pass, inside the caller's watched run: the items it takes, each after
// the rounds before it.
void share(void *arg, int32_t member, int32_t /*members*/) {
  Run &r = *static_cast<Run *>(arg);
  double *work = r.t->work[member];
  zfpwatch mine{};
  zfpwatchjoin(r.watch, &mine);
  int32_t b = 0;      // the round of the items taken
  int64_t start = 0;  // its first item
  for (;;) {
    const int64_t item = r.taken.fetch_add(1, std::memory_order_relaxed);
    if (item >= r.items) break;
    while (item >= start + round_items(r, b)) start += round_items(r, b++);
    wait_for(r, start);
    do_item(r, b, item - start, work);
    // The round's last item wakes those asleep in wait_for.
    if (r.done.fetch_add(1, std::memory_order_acq_rel) + 1 == start + round_items(r, b)) r.done.notify_all();
  }
  if (zfpwatchleave(r.watch, &mine) != 0) r.t->redo[member] = 1;
}

// The parts of the sums: the first for the gradient, the objective and the totals, then the
// Hessian's tiles (none for a pass without derivatives) cut evenly into the parts that make a
// round shortest. Each Hessian part makes the panel rows of every record again, so more parts
// share the tiles but add work; in the kernels' time of a tile's terms, a record's own terms
// take about 35 and its panel row half a tile a value. A round takes the longer of its work
// shared among the members and its longest part.
void cut_parts(Run &r) {
  const bool hessian = r.c == nullptr || r.derivatives;
  const int32_t tiles = hessian ? zpaneltiles(r.order) : 0;
  const int32_t most = r.t->members < kMaxParts - 1 ? r.t->members : kMaxParts - 1;
  const double panel = 0.5 * r.order, terms = r.c != nullptr ? 35.0 : 1.0;
  int32_t cuts = 0;
  double best = 0.0;
  for (int32_t p = 1; p <= most && p <= tiles; ++p) {
    const double shared = (terms + p * panel + tiles) / r.t->members, longest = panel + static_cast<double>(tiles) / p;
    const double round = shared > longest ? shared : longest;
    if (cuts == 0 || round < best) {
      cuts = p;
      best = round;
    }
  }
  r.nparts = 1 + cuts;
  for (int32_t i = 0; i < cuts; ++i) {
    r.lo[1 + i] = static_cast<int32_t>(int64_t{tiles} * i / cuts);
    r.hi[1 + i] = static_cast<int32_t>(int64_t{tiles} * (i + 1) / cuts);
  }
}

int32_t run_pass(Run &r) {
  qrn_fitteam *t = r.t;
  cut_parts(r);
  r.nblocks = static_cast<int32_t>((int64_t{t->nused} + t->perblock - 1) / t->perblock);
  r.items = 0;
  for (int32_t b = 0; b <= r.nblocks; ++b) r.items += round_items(r, b);
  for (int32_t m = 0; m < t->members; ++m) t->redo[m] = 0;
  zteamrun(t->team, share, &r);
  for (int32_t m = 0; m < t->members; ++m) {
    if (t->redo[m] != 0) return 1;
  }
  return 0;
}

// Views of every record, a segment at a time; false when the file hands out none.
bool view_records(qrn_run *run, qrn_fitteam *t, void *file) {
  const int64_t per = kSegmentBytes / t->length;
  t->persegment = static_cast<int32_t>(per > 1 ? per : 1);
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

bool make_block(qrn_run *run, Block &b, int32_t records, int32_t width) {
  b.rowptrs = static_cast<const double **>(take(run, records, sizeof(double *)));
  b.hessfactors = static_cast<double *>(take(run, records, sizeof(double)));
  b.gradfactors = static_cast<double *>(take(run, records, sizeof(double)));
  b.objective = static_cast<double *>(take(run, records, sizeof(double)));
  b.rows = static_cast<double *>(take(run, int64_t{records} * width, sizeof(double)));
  b.used = static_cast<int32_t *>(take(run, records / kChunk, sizeof(int32_t)));
  return b.rowptrs && b.hessfactors && b.gradfactors && b.objective && b.rows && b.used;
}

void free_block(qrn_run *run, Block &b) {
  for (void *a :
       {static_cast<void *>(b.rowptrs), static_cast<void *>(b.hessfactors), static_cast<void *>(b.gradfactors),
        static_cast<void *>(b.objective), static_cast<void *>(b.rows), static_cast<void *>(b.used)}) {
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
  t->work = static_cast<double **>(take(run, members, sizeof(double *)));
  t->redo = static_cast<int32_t *>(take(run, members, sizeof(int32_t)));
  bool ok = t->work != nullptr && t->redo != nullptr;
  if (t->work != nullptr) std::memset(t->work, 0, sizeof(double *) * static_cast<size_t>(members));
  for (int32_t m = 0; ok && m < members; ++m) {
    t->work[m] = static_cast<double *>(take(run, zrowswork(width), sizeof(double)));
    ok = t->work[m] != nullptr;
  }
  const int64_t chunks = kBlockBytes / (int64_t{kChunk} * (4 * 8 + 8 * int64_t{width}));
  t->perblock = kChunk * static_cast<int32_t>(chunks < kLeastChunks  ? kLeastChunks
                                              : chunks > kMostChunks ? kMostChunks
                                                                     : chunks);
  for (Block &b : t->blocks) ok = ok && make_block(run, b, t->perblock, width);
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
  for (int32_t m = 0; team->work != nullptr && m < team->members; ++m) give(run, team->work[m]);
  for (Block &b : team->blocks) free_block(run, b);
  give(run, team->work);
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
  r.c = c;
  r.derivatives = derivatives != 0;
  r.matrix = w->hess;
  r.vector = w->grad;
  *redo = run_pass(r);
  if (derivatives) zscal(w->grad, w->grad, k, -1.0);
  return r.objective;
}

}  // extern "C"
