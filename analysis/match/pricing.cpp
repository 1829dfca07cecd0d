#include "analysis/match/pricing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "analysis/match/greedystart.h"
#include "analysis/match/mahbound.h"
#include "analysis/match/seat.h"
#include "analysis/match/seed.h"
#include "analysis/match/sets.h"
#include "analysis/match/stretch.h"
#include "analysis/match/threads.h"
#include "analysis/match/ties.h"
#include "analysis/match/walk.h"
#include "base/services.h"
#include "host/files.h"
#include "host/progress.h"
#include "state/blockread.h"

namespace {

using Wide = __int128;

// The unit of the solver's integer costs for the whole problem (host/flow.h, qvf_whole): one
// over the largest power of two s with largest x s <= 2^58 / (nodes + 2 x pairs + 5).
double cost_unit(double largest, int64_t nodes, int64_t pairs) {
  if (!(largest > 0)) return 0;
  const double room = std::ldexp(1.0, 58) / (static_cast<double>(nodes) + 2.0 * static_cast<double>(pairs) + 5.0);
  int exponent = std::ilogb(room) - std::ilogb(largest);
  while (largest * std::ldexp(1.0, exponent) > room) --exponent;
  while (largest * std::ldexp(1.0, exponent + 1) <= room) ++exponent;
  return exponent > -1000 && exponent < 1000 ? std::ldexp(1.0, -exponent) : 0;
}

// A score on the grid of the cost unit, and the distance of a pair on it: a difference of two
// multiples of the unit is one exactly, so the solver's cost of a pair is the difference of
// the two integer scores, and costs add up along a path without the rounding of each pair's
// distance. (In one dimension most cycles of an assignment pair every score once each way and
// cost exactly nothing; rounded pair by pair they cost a few units either way, and the rounds
// would go on chasing those.)
double on_grid(double x, double grid) { return grid > 0 ? std::nearbyint(x / grid) * grid : x; }
double grid_distance(const qrn_priced &p, int32_t i, int32_t k) {
  return std::fabs(on_grid(p.point[i], p.grid) - on_grid(p.scale[k], p.grid));
}

// A score in the solver's integer cost units. The integer cost of a pair, llround(distance x
// scale), is within kScoreSlack of the difference of its two scores so taken.
int64_t in_units(double x, double grid, double scale) { return std::llround(on_grid(x, grid) * scale); }
constexpr int64_t kScoreSlack = 2;

// A treated unit's pairs of most negative reduced cost, the one found first on a tie: a round
// adds at most these, so that a start far from the optimum, whose potentials price nearly every
// pair of an unmatched unit below zero, does not bring in the whole network.
struct Best {
  static constexpr int32_t kMost = 32;
  int32_t size = 0;
  Wide reduced[kMost];
  int32_t k[kMost];
  double d[kMost];
  // Whether a pair of reduced cost r would be kept.
  bool takes(Wide r) const { return size < kMost || r < reduced[kMost - 1]; }
  void offer(Wide r, int32_t control, double distance) {
    int32_t at = size < kMost ? size++ : kMost;
    if (at == kMost && !(r < reduced[kMost - 1])) return;
    if (at == kMost) at = kMost - 1;
    while (at > 0 && r < reduced[at - 1]) {
      reduced[at] = reduced[at - 1];
      k[at] = k[at - 1];
      d[at] = d[at - 1];
      --at;
    }
    reduced[at] = r;
    k[at] = control;
    d[at] = distance;
  }
};

// A pair found by a thread, and what one chunk of treated units came to.
struct Found {
  int32_t i, k;
  double d;
  int32_t copy = -1;  // the copy of unit i that the start's flow gives this control, or -1
};
struct Chunk {
  std::vector<Found> pairs;
  double largest = 0;
  bool failed = false;  // out of memory
};

// A thread's seat, with the most negative pairs of the unit it prices.
struct Seat : qrn_seat {
  Best best;
};

std::vector<Seat> seats(int32_t threads, const qrn_work *work, const qrn_mahdist *mah, int32_t dims, int32_t n_c,
                        bool marks) {
  std::vector<Seat> out(static_cast<size_t>(threads));
  for (Seat &s : out) s.open(work, mah, dims, n_c, marks);
  return out;
}

// Appends the chunks' pairs to those held, in chunk order; false after a memory failure.
bool join(qrn_run *run, qrn_priced &p, std::vector<Chunk> &chunks, int64_t *count) {
  bool ok = true;
  for (Chunk &c : chunks) {
    ok = ok && !c.failed;
    p.largest = std::max(p.largest, c.largest);
    for (size_t j = 0; j < c.pairs.size() && ok; ++j) {
      const Found &f = c.pairs[j];
      ok = qrn_pairs_append(run, &p.pairs, f.i, f.k, f.d);
      if (ok && f.copy >= 0) {
        p.start_pair[p.n_start] = p.pairs.n - 1;
        p.start_copy[p.n_start++] = f.copy;
      }
      p.trt_has[f.i] = 1;
      p.ctl_has[f.k] = 1;
      ++*count;
    }
    std::vector<Found>().swap(c.pairs);
  }
  return ok;
}

// ---- the start -------------------------------------------------------------------------------

struct Start {
  const qrn_matchopts *match;
  const qrn_streams *streams;
  const qrn_group *group;
  const qrn_work *work;
  qrn_priced *p;
  const qrn_mahbound *bound;  // null unless the distance is Mahalanobis and bounded
  const int32_t *seed;
  int64_t want;
  std::vector<Seat> *seats;
  std::vector<Chunk> *chunks;
};

// A nearest pair so far; on equal distances the lower control first, as a walk in index order
// keeps them.
struct Near {
  double d;
  int32_t k;
};

// Inserts (d, k) among the `want` nearest; `ties_by_index` orders equal distances by control
// rather than by the order of the visits.
void keep_near(std::vector<Near> &best, int64_t want, double d, int32_t k, bool ties_by_index) {
  auto before = [&](const Near &a) { return qrn_tie_goes_before(d, k, a.d, a.k, ties_by_index); };
  if (static_cast<int64_t>(best.size()) == want && !before(best.back())) return;
  if (static_cast<int64_t>(best.size()) == want) best.pop_back();
  auto at = best.end();
  while (at != best.begin() && before(*(at - 1))) --at;
  best.insert(at, Near{d, k});
}

// The Mahalanobis start of one unit: its nearest by distance, its blocks taken in the order of
// their lower bounds and each control of a block passed over when its own bound is beyond the
// nearest kept; the blocks' upper bounds bound the distance of every pair.
void nearest_bounded(const Start &s, Seat &seat, std::vector<Near> &best, double *largest) {
  const qrn_matchsets &m = *s.group->matchsets;
  const qrn_mahbound &b = *s.bound;
  int32_t first = 0, last = 0;
  if (!qrn_pair_window(s.match, s.group, *seat.work.trtview.slot[qrn_trt_ps], &first, &last)) return;
  qrn_mahbound_point(b, &seat.work, &seat.mah, seat.z.data());
  std::vector<std::pair<double, int64_t>> blocks;
  for (int64_t block = first / kQrnWalkBlock; block <= last / kQrnWalkBlock; ++block) {
    double lower = 0, upper = 0;
    qrn_mahbound_block(b, seat.z.data(), block, &lower, &upper);
    if (std::isinf(lower)) continue;
    *largest = std::max(*largest, upper);
    blocks.emplace_back(lower, block);
  }
  std::sort(blocks.begin(), blocks.end());
  for (const auto &[lower, block] : blocks) {
    const bool full = static_cast<int64_t>(best.size()) == s.want;
    if (full && lower > best.back().d) break;
    const int32_t from = std::max<int32_t>(first, static_cast<int32_t>(block * kQrnWalkBlock));
    const int32_t to = std::min<int32_t>(last, static_cast<int32_t>(block * kQrnWalkBlock + kQrnWalkBlock - 1));
    for (int32_t k = from; k <= to; ++k) {
      if (!m.ctl_inregion[k]) continue;
      if (static_cast<int64_t>(best.size()) == s.want && qrn_mahbound_pair(b, seat.z.data(), k) > best.back().d)
        continue;
      double d = 0;
      if (qrn_pair_distance(s.match, s.group, &seat.work, &seat.mah, k, &d) != 0) continue;
      keep_near(best, s.want, d, k, true);
    }
  }
}

void start_chunk(void *context, int32_t thread, int64_t chunk) {
  const Start &s = *static_cast<Start *>(context);
  Seat &seat = (*s.seats)[thread];
  Chunk &out = (*s.chunks)[chunk];
  qrn_priced &p = *s.p;
  const bool by_mah = s.match->stat == qrn_stat_mah;
  std::vector<Near> best;
  try {
    const int64_t end = std::min(p.n_t, (chunk + 1) * qrn_chunk_units);
    for (int64_t unit = chunk * qrn_chunk_units; unit < end; ++unit) {
      const auto i = static_cast<int32_t>(unit);
      seat.sit(s.work, p.trt_rows, i);
      const qrn_recview &t = seat.work.trtview;
      if (*t.slot[qrn_trt_status] < 0.5) continue;
      best.clear();
      if (s.bound != nullptr) {
        nearest_bounded(s, seat, best, &out.largest);
      } else {
        // The nearest by distance, kept in order; the nearer side first on a tie.
        qrn_walk_pairs(s.match, s.streams, s.group, &seat.work, p.scale, [&](int32_t k, double, bool) {
          double d = 0;
          if (qrn_pair_distance(s.match, s.group, &seat.work, &seat.mah, k, &d) != 0) return qrn_walk::go_on;
          if (by_mah) out.largest = std::max(out.largest, d);
          keep_near(best, s.want, d, k, false);
          return !by_mah && static_cast<int64_t>(best.size()) == s.want ? qrn_walk::end_walk : qrn_walk::go_on;
        });
      }
      if (best.empty()) continue;
      for (const Near &n : best) out.pairs.push_back(Found{i, n.k, n.d});
      for (int64_t r = 0; r < p.K; ++r) {
        const int32_t k = s.seed[i * p.K + r];
        double d = 0;
        if (k < 0 || std::any_of(best.begin(), best.end(), [&](const Near &n) { return n.k == k; }) ||
            qrn_pair_distance(s.match, s.group, &seat.work, &seat.mah, k, &d) != 0)
          continue;
        out.pairs.push_back(Found{i, k, d});
      }
      if (!by_mah) {
        const double x = *t.slot[qrn_trt_ps];
        int32_t first = 0, last = 0;
        p.point[i] = qrn_walk_point(s.match, x);
        if (qrn_pair_window(s.match, s.group, x, &first, &last)) {
          const double at = p.point[i];
          out.largest = std::max({out.largest, std::fabs(at - p.scale[first]), std::fabs(at - p.scale[last])});
        }
      }
    }
  } catch (const std::bad_alloc &) {
    out.failed = true;
  }
}

// ---- pricing ---------------------------------------------------------------------------------

// What bounds the rest of a side of a PS or LPS walk, in integer cost units: a pair (i, c) of
// scores X and Y costs at least X - Y - slack and at least Y - X - slack, so its reduced cost
// is at least X - slack + pi(i) - (Y + pi(c)) and at least -X - slack + pi(i) + (Y - pi(c)).
// The largest Y + pi of the controls from the window's first up to a control (the side walked
// downwards) and the largest pi - Y from a control up to the window's last (the side walked
// upwards) bound every pair further out on that side; the largest of a block the rest of the
// block. Only the window counts: a control beyond it may carry any potential.
struct SideBounds {
  qrn_stretch_max lower, upper;  // Y + pi, and pi - Y
  std::vector<int64_t> y;        // Y
  // Whether a pair's integer cost is |X - Y| exactly (the scale is the grid's unit), so the
  // bounds need no slack: a stretch of controls whose pairs all price at exactly 0, as the
  // potentials of one dimension often make them, then ends the side at its first control.
  bool exact = false;
};

struct Pricing {
  const qrn_matchopts *match;
  const qrn_streams *streams;
  const qrn_group *group;
  const qrn_work *work;
  const qrn_priced *p;
  const int64_t *trt_pi, *ctl_pi;
  double scale;
  const int64_t *first;  // n_t + 1: the pairs held of unit i are held[first[i] .. first[i + 1])
  const int32_t *held;
  const Wide *block_most;   // per block: the largest potential of a control of the region
  const SideBounds *sides;  // PS and LPS
  std::vector<Seat> *seats;
  std::vector<Chunk> *chunks;
};

void price_unit(const Pricing &c, Seat &seat, int32_t i, Chunk &out) {
  const qrn_priced &p = *c.p;
  const qrn_pairarcs &a = p.pairs;
  for (int64_t j = c.first[i]; j < c.first[i + 1]; ++j) seat.mark[a.ctl[c.held[j]]] = 1;
  const Wide own = c.trt_pi[i];
  Best &best = seat.best;
  best.size = 0;
  const bool bounded = p.bound != nullptr;
  if (bounded) qrn_mahbound_point(*p.bound, &seat.work, &seat.mah, seat.z.data());
  const Wide x = p.scale != nullptr ? Wide{in_units(p.point[i], p.grid, c.scale)} : 0;
  int32_t first = 0, last = 0;
  if (!qrn_pair_window(c.match, c.group, *seat.work.trtview.slot[qrn_trt_ps], &first, &last)) return;
  int64_t bounded_block = -1;
  Wide bounded_block_cost = 0;
  qrn_walk_pairs(c.match, c.streams, c.group, &seat.work, p.scale, [&](int32_t k, double e, bool lower) {
    const int64_t block = k / kQrnWalkBlock;
    double d = 0;
    if (p.scale == nullptr) {
      // A distance is never negative, and for the Mahalanobis distance at least its bound: a
      // control whose potential the unit's reaches by that prices every pair with it at 0 or
      // more, and one the round would not keep even so neither; their distances need not be
      // computed.
      if (bounded && block != bounded_block) {
        double low = 0, high = 0;
        qrn_mahbound_block(*p.bound, seat.z.data(), block, &low, &high);
        bounded_block = block;
        bounded_block_cost = std::isinf(low) ? Wide{INT64_MAX} : Wide{std::llround(low * c.scale)};
      }
      const Wide floor_cost = bounded ? bounded_block_cost : 0;
      const Wide block_bound = floor_cost + own - c.block_most[block];
      if (block_bound >= 0 || !best.takes(block_bound)) return qrn_walk::skip_block;
      if (seat.mark[k] || own >= c.ctl_pi[k]) return qrn_walk::go_on;
      const Wide pair_floor = bounded ? Wide{std::llround(qrn_mahbound_pair(*p.bound, seat.z.data(), k) * c.scale)} : 0;
      const Wide least = pair_floor + own - c.ctl_pi[k];
      if (least >= 0 || !best.takes(least) || qrn_pair_distance(c.match, c.group, &seat.work, &seat.mah, k, &d) != 0)
        return qrn_walk::go_on;
      const Wide reduced = Wide{std::llround(d * c.scale)} + own - c.ctl_pi[k];
      if (reduced < 0) best.offer(reduced, k, d);
      return qrn_walk::go_on;
    }
    // Past the score where the side's bound is not negative (or not below what the round
    // keeps) nothing further out on it would be kept: the bound only grows along a side.
    const SideBounds &b = *c.sides;
    const Wide slack = b.exact ? 0 : kScoreSlack;
    const Wide further = lower ? x - slack + own - b.lower.over(first, k) : -b.upper.over(k, last) - x - slack + own;
    if (further >= 0 || !best.takes(further)) return qrn_walk::end_side;
    // Nor has the rest of the control's block on this side, when its bound says so.
    const Wide in_block = lower ? x - slack + own - b.lower.block(block) : -b.upper.block(block) - x - slack + own;
    if (in_block >= 0 || !best.takes(in_block)) return qrn_walk::skip_block;
    // An allowed pair's distance is its score distance e here, its cost that on the grid.
    const Wide y = b.y[static_cast<size_t>(k)];
    const double on = b.exact ? 0 : p.grid > 0 ? grid_distance(p, i, k) : e;
    const Wide cost = b.exact ? (x > y ? x - y : y - x) : Wide{std::llround(on * c.scale)};
    const Wide reduced = cost + own - c.ctl_pi[k];
    if (seat.mark[k] || reduced >= 0 || !best.takes(reduced) ||
        qrn_pair_distance(c.match, c.group, &seat.work, &seat.mah, k, &d) != 0)
      return qrn_walk::go_on;
    best.offer(reduced, k, b.exact ? grid_distance(p, i, k) : on);
    return qrn_walk::go_on;
  });
  for (int64_t j = c.first[i]; j < c.first[i + 1]; ++j) seat.mark[a.ctl[c.held[j]]] = 0;
  for (int32_t j = 0; j < best.size; ++j) out.pairs.push_back(Found{i, best.k[j], best.d[j]});
}

void price_chunk(void *context, int32_t thread, int64_t chunk) {
  const Pricing &c = *static_cast<Pricing *>(context);
  Seat &seat = (*c.seats)[thread];
  Chunk &out = (*c.chunks)[chunk];
  const qrn_priced &p = *c.p;
  int64_t priced = 0;
  try {
    const int64_t end = std::min(p.n_t, (chunk + 1) * qrn_chunk_units);
    for (int64_t unit = chunk * qrn_chunk_units; unit < end; ++unit) {
      const auto i = static_cast<int32_t>(unit);
      seat.sit(c.work, p.trt_rows, i);
      if (*seat.work.trtview.slot[qrn_trt_status] < 0.5) continue;
      ++priced;
      if (p.trt_has[i]) price_unit(c, seat, i, out);
    }
  } catch (const std::bad_alloc &) {
    out.failed = true;
  }
  if (p.show_progress) qvprogress_add(qvphase_matching, priced);
}

SideBounds side_bounds(const qrn_priced &p, const qrn_matchsets &m, const int64_t *ctl_pi, double scale) {
  std::vector<Wide> lower(static_cast<size_t>(p.n_c), qrn_stretch_max::low());
  std::vector<Wide> upper(static_cast<size_t>(p.n_c), qrn_stretch_max::low());
  std::vector<int64_t> y(static_cast<size_t>(p.n_c), 0);
  for (int64_t k = 0; k < p.n_c; ++k) {
    y[static_cast<size_t>(k)] = in_units(p.scale[k], p.grid, scale);
    if (!m.ctl_inregion[k]) continue;
    lower[static_cast<size_t>(k)] = Wide{y[static_cast<size_t>(k)]} + ctl_pi[k];
    upper[static_cast<size_t>(k)] = Wide{ctl_pi[k]} - y[static_cast<size_t>(k)];
  }
  SideBounds b;
  b.lower.build(std::move(lower));
  b.upper.build(std::move(upper));
  b.y = std::move(y);
  b.exact = p.grid > 0 && p.grid * scale == 1.0;
  return b;
}

}  // namespace

bool qrn_priced_open(const qrn_group *group, qrn_run *run, qrn_priced *p) {
  const qrn_matchsets &m = *group->matchsets;
  p->n_t = m.n_t;
  p->n_c = m.n_c;
  for (int32_t k = 0; k < m.n_c; ++k) p->n_cr += m.ctl_inregion[k];
  p->trt_has = static_cast<int32_t *>(qrn_flow_get(run, 4 * (p->n_t > 0 ? p->n_t : 1)));
  p->ctl_has = static_cast<int32_t *>(qrn_flow_get(run, 4 * (p->n_c > 0 ? p->n_c : 1)));
  p->point = static_cast<double *>(qrn_flow_get(run, 8 * (p->n_t > 0 ? p->n_t : 1)));
  p->threads = qrn_match_threads();
  return p->trt_has != nullptr && p->ctl_has != nullptr && p->point != nullptr && qrn_pairs_grow(run, &p->pairs);
}

void qrn_priced_close(qrn_run *run, qrn_priced *p) {
  qrn_walk_scale_close(run, p->scale);
  qrn_pairs_free(run, &p->pairs);
  qrn_flow_give(run, p->trt_has);
  qrn_flow_give(run, p->ctl_has);
  qrn_flow_give(run, p->point);
  qrn_flow_give(run, p->trt_rows);
  qrn_flow_give(run, p->start_pair);
  qrn_flow_give(run, p->start_copy);
  if (p->bound != nullptr) qrn_mahbound_close(run, p->bound);
  qrn_flow_give(run, p->bound);
  *p = qrn_priced{};
}

bool qrn_pairs_append(qrn_run *run, qrn_pairarcs *ap, int32_t i, int32_t k, double d) {
  qrn_pairarcs &a = *ap;
  if (a.n == a.cap && !qrn_pairs_grow(run, &a)) return false;
  a.trt[a.n] = i;
  a.ctl[a.n] = k;
  a.cost[a.n] = d;
  ++a.n;
  return true;
}

bool qrn_priced_start(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                      qrn_mahdist *mah, qrn_run *run, qrn_priced *pp) {
  qrn_priced &p = *pp;
  qrn_matchsets &m = *group->matchsets;
  const qrn_recview &t = work->trtview;
  // The treated records, read once: the threads' walks read them where they lie.
  p.trt_rows = static_cast<uint8_t *>(qrn_flow_get(run, int64_t{t.length} * (p.n_t > 0 ? p.n_t : 1)));
  auto *seed = static_cast<int32_t *>(qrn_flow_get(run, 4 * (p.n_t > 0 ? p.n_t * p.K : 1)));
  p.start_pair = static_cast<int64_t *>(qrn_flow_get(run, 8 * (p.n_t > 0 ? p.n_t * p.K : 1)));
  p.start_copy = static_cast<int32_t *>(qrn_flow_get(run, 4 * (p.n_t > 0 ? p.n_t * p.K : 1)));
  if (p.trt_rows == nullptr || seed == nullptr) {
    qrn_flow_give(run, seed);
    return false;
  }
  void *trt = work->uf[qrn_uf_treat];
  qvufreset(trt, qvuf_rewind);
  m.n_region = 0;
  for (int64_t i = 0; i < p.n_t; ++i) {
    uint8_t *record = p.trt_rows + i * t.length;
    qrn_read_exact(trt, record, t.length);
    m.n_region +=
        *reinterpret_cast<double *>(record + (reinterpret_cast<uint8_t *>(t.slot[qrn_trt_status]) - t.buffer)) >= 0.5;
  }
  if (!qrn_cardinality_seed(match, group, work, run, p.trt_rows, p.threads, p.K, seed)) {
    qrn_flow_give(run, seed);
    return false;
  }
  if (match->stat == qrn_stat_mah) {
    p.bound = static_cast<qrn_mahbound *>(qrn_flow_get(run, sizeof(qrn_mahbound)));
    if (p.bound != nullptr && !qrn_mahbound_open(group, mah, run, p.bound)) {
      qrn_flow_give(run, p.bound);
      p.bound = nullptr;
    }
  }
  bool ok = true;
  try {
    std::vector<Seat> seated = seats(p.threads, work, mah, m.m, m.n_c, false);
    std::vector<Chunk> chunks(static_cast<size_t>(qrn_unit_chunks(p.n_t)));
    Start s{match, streams, group, work, &p, p.bound, seed, 2 * p.K + 3, &seated, &chunks};
    qrn_run_chunks(p.threads, qrn_unit_chunks(p.n_t), start_chunk, &s);
    // The greedy matching's pairs join each unit's, after its nearest and its seed's.
    if (p.greedy_start && p.scale != nullptr && m.n_e == 0 && p.start_pair != nullptr) {
      std::vector<std::vector<std::pair<int32_t, double>>> greedy;
      qrn_greedy_start(match, streams, group, work, p.trt_rows, p.scale, p.K, p.threads, seated[0], greedy);
      for (Chunk &c : chunks) {
        std::vector<Found> merged;
        merged.reserve(c.pairs.size());
        size_t j = 0;
        while (j < c.pairs.size()) {
          const int32_t i = c.pairs[j].i;
          const size_t from = j;
          for (; j < c.pairs.size() && c.pairs[j].i == i; ++j) merged.push_back(c.pairs[j]);
          const auto &own = greedy[static_cast<size_t>(i)];
          for (size_t r = 0; r < own.size(); ++r) {
            size_t at = merged.size() - (j - from);
            while (at < merged.size() && merged[at].k != own[r].first) ++at;
            if (at == merged.size()) merged.push_back(Found{i, own[r].first, own[r].second});
            merged[at].copy = static_cast<int32_t>(r);
          }
        }
        c.pairs.swap(merged);
      }
    }
    int64_t count = 0;
    ok = join(run, p, chunks, &count);
  } catch (const std::bad_alloc &) {
    qvnomem(-1);
    ok = false;
  }
  for (int64_t i = 0; i < p.n_t; ++i) p.c_t += p.trt_has[i];
  qrn_flow_give(run, seed);
  return ok;
}

void qrn_priced_to_grid(qrn_priced *p, int64_t nodes, int64_t pairs) {
  // A cost on the grid can pass the largest distance by a unit, which the bound given to the
  // solver leaves room for.
  p->largest *= 1 + 1e-9;
  p->grid = cost_unit(p->largest, nodes, pairs);
  for (int64_t j = 0; j < p->pairs.n && p->grid > 0; ++j)
    p->pairs.cost[j] = grid_distance(*p, p->pairs.trt[j], p->pairs.ctl[j]);
}

double qrn_priced_distance(const qrn_priced &p, int32_t i, int32_t k) { return std::fabs(p.point[i] - p.scale[k]); }

int64_t qrn_priced_add(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                       qrn_mahdist *mah, qrn_run *run, qrn_priced *pp, const int64_t *trt_pi, const int64_t *ctl_pi,
                       double scale) {
  qrn_priced &p = *pp;
  qrn_matchsets &m = *group->matchsets;
  const int64_t n_t = p.n_t, n_c = p.n_c;
  auto *first = static_cast<int64_t *>(qrn_flow_get(run, 8 * (n_t + 1)));
  auto *held = static_cast<int32_t *>(qrn_flow_get(run, 4 * (p.pairs.n > 0 ? p.pairs.n : 1)));
  int64_t result = -1;
  if (first != nullptr && held != nullptr) {
    // The pairs held by treated unit.
    const qrn_pairarcs &a = p.pairs;
    for (int64_t j = 0; j < a.n; ++j) ++first[a.trt[j] + 1];
    for (int64_t i = 0; i < n_t; ++i) first[i + 1] += first[i];
    for (int64_t j = 0; j < a.n; ++j) held[first[a.trt[j]]++] = static_cast<int32_t>(j);
    for (int64_t i = n_t; i > 0; --i) first[i] = first[i - 1];
    first[0] = 0;
    try {
      // The largest potential of a control of the region in each block of the walks.
      std::vector<Wide> block_most(static_cast<size_t>(n_c / kQrnWalkBlock + 1), Wide{INT64_MIN});
      for (int64_t k = 0; k < n_c; ++k) {
        Wide &most = block_most[static_cast<size_t>(k / kQrnWalkBlock)];
        if (m.ctl_inregion[k]) most = std::max(most, Wide{ctl_pi[k]});
      }
      SideBounds sides;
      if (p.scale != nullptr) sides = side_bounds(p, m, ctl_pi, scale);
      std::vector<Seat> seated = seats(p.threads, work, mah, m.m, m.n_c, true);
      std::vector<Chunk> chunks(static_cast<size_t>(qrn_unit_chunks(n_t)));
      Pricing c{match, streams,           group,  work,    &p,     trt_pi, ctl_pi, scale, first,
                held,  block_most.data(), &sides, &seated, &chunks};
      qrn_run_chunks(p.threads, qrn_unit_chunks(n_t), price_chunk, &c);
      int64_t added = 0;
      if (join(run, p, chunks, &added)) result = added;
    } catch (const std::bad_alloc &) {
      qvnomem(-1);
    }
  }
  qrn_flow_give(run, first);
  qrn_flow_give(run, held);
  return result;
}
