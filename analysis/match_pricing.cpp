#include "analysis/match_pricing.h"

#include <algorithm>
#include <cmath>

#include "analysis/match_seed.h"
#include "analysis/match_walk.h"
#include "analysis/matchsets.h"
#include "base/services.h"
#include "host/files.h"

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

}  // namespace

bool qrn_priced_open(const qrn_group *group, qrn_run *run, qrn_priced *p) {
  const qrn_matchsets &m = *group->matchsets;
  p->n_t = m.n_t;
  p->n_c = m.n_c;
  for (int32_t k = 0; k < m.n_c; ++k) p->n_cr += m.ctl_inregion[k];
  p->trt_has = static_cast<int32_t *>(qrn_flow_get(run, 4 * (p->n_t > 0 ? p->n_t : 1)));
  p->ctl_has = static_cast<int32_t *>(qrn_flow_get(run, 4 * (p->n_c > 0 ? p->n_c : 1)));
  p->point = static_cast<double *>(qrn_flow_get(run, 8 * (p->n_t > 0 ? p->n_t : 1)));
  return p->trt_has != nullptr && p->ctl_has != nullptr && p->point != nullptr && qrn_pairs_grow(run, &p->pairs);
}

void qrn_priced_close(qrn_run *run, qrn_priced *p) {
  qrn_walk_scale_close(run, p->scale);
  qrn_pairs_free(run, &p->pairs);
  qrn_flow_give(run, p->trt_has);
  qrn_flow_give(run, p->ctl_has);
  qrn_flow_give(run, p->point);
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
  const int64_t want = 2 * p.K + 3;
  const bool by_mah = match->stat == qrn_stat_mah;
  auto *best_d = static_cast<double *>(qrn_flow_get(run, 8 * want));
  auto *best_k = static_cast<int32_t *>(qrn_flow_get(run, 4 * want));
  auto *seed = static_cast<int32_t *>(qrn_flow_get(run, 4 * (p.n_t > 0 ? p.n_t * p.K : 1)));
  if (best_d == nullptr || best_k == nullptr || seed == nullptr ||
      !qrn_cardinality_seed(match, group, work, run, p.K, seed)) {
    qrn_flow_give(run, best_d);
    qrn_flow_give(run, best_k);
    qrn_flow_give(run, seed);
    return false;
  }
  void *trt = work->uf[qrn_uf_treat];
  const qrn_recview &t = work->trtview;
  qvufreset(trt, qvuf_rewind);
  m.n_region = 0;
  bool ok = true;
  for (int32_t i = 0; i < m.n_t && ok; ++i) {
    qvufread(trt, t.buffer, static_cast<int32_t>(t.length));
    if (*t.slot[qrn_trt_status] < 0.5) continue;
    ++m.n_region;
    int64_t got = 0;
    // The nearest by distance, kept in order; the nearer side first on a tie.
    qrn_walk_pairs(match, streams, group, work, p.scale, [&](int32_t k, double) {
      double d = 0;
      if (qrn_pair_distance(match, group, work, mah, k, &d) != 0) return qrn_walk::go_on;
      if (by_mah) p.largest = std::max(p.largest, d);
      int64_t at = got < want ? got++ : want;
      if (at == want && !(d < best_d[want - 1])) return qrn_walk::go_on;
      if (at == want) at = want - 1;
      while (at > 0 && d < best_d[at - 1]) {
        best_d[at] = best_d[at - 1];
        best_k[at] = best_k[at - 1];
        --at;
      }
      best_d[at] = d;
      best_k[at] = k;
      return !by_mah && got == want ? qrn_walk::end_walk : qrn_walk::go_on;
    });
    if (got == 0) continue;
    p.trt_has[i] = 1;
    ++p.c_t;
    for (int64_t j = 0; j < got && ok; ++j) {
      ok = qrn_pairs_append(run, &p.pairs, i, best_k[j], best_d[j]);
      p.ctl_has[best_k[j]] = 1;
    }
    for (int64_t r = 0; r < p.K && ok; ++r) {
      const int32_t k = seed[i * p.K + r];
      double d = 0;
      if (k < 0 || std::find(best_k, best_k + got, k) != best_k + got ||
          qrn_pair_distance(match, group, work, mah, k, &d) != 0)
        continue;
      ok = qrn_pairs_append(run, &p.pairs, i, k, d);
      p.ctl_has[k] = 1;
    }
    if (!by_mah) {
      const double x = *t.slot[qrn_trt_ps];
      int32_t first = 0, last = 0;
      p.point[i] = qrn_walk_point(match, x);
      if (qrn_pair_window(match, group, x, &first, &last)) {
        const double at = p.point[i];
        p.largest = std::max({p.largest, std::fabs(at - p.scale[first]), std::fabs(at - p.scale[last])});
      }
    }
  }
  qrn_flow_give(run, best_d);
  qrn_flow_give(run, best_k);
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
                       int64_t unheld, double scale) {
  qrn_priced &p = *pp;
  qrn_matchsets &m = *group->matchsets;
  const int64_t n_t = p.n_t, n_c = p.n_c;
  auto *first = static_cast<int64_t *>(qrn_flow_get(run, 8 * (n_t + 1)));
  auto *held = static_cast<int32_t *>(qrn_flow_get(run, 4 * (p.pairs.n > 0 ? p.pairs.n : 1)));
  auto *mark = static_cast<uint8_t *>(qrn_flow_get(run, n_c > 0 ? n_c : 1));
  // The largest potential of a control of the region at or below each control index, and at
  // or above it: what bounds the rest of a side of a walk.
  auto *most_below = static_cast<int64_t *>(qrn_flow_get(run, 8 * (n_c > 0 ? n_c : 1)));
  auto *most_above = static_cast<int64_t *>(qrn_flow_get(run, 8 * (n_c > 0 ? n_c : 1)));
  // The largest potential of a control of the region in each block of the walks.
  const int64_t blocks = n_c / kQrnWalkBlock + 1;
  auto *block_most = static_cast<int64_t *>(qrn_flow_get(run, 8 * blocks));
  qrn_pairarcs added;
  int64_t result = -1;
  if (first != nullptr && held != nullptr && mark != nullptr && most_below != nullptr && most_above != nullptr &&
      block_most != nullptr) {
    int64_t ctl_most = unheld;
    for (int64_t k = 0; k < n_c; ++k) {
      if (m.ctl_inregion[k]) ctl_most = std::max(ctl_most, ctl_pi[k]);
      most_below[k] = ctl_most;
    }
    for (int64_t k = n_c - 1, most = unheld; k >= 0; --k) {
      if (m.ctl_inregion[k]) most = std::max(most, ctl_pi[k]);
      most_above[k] = most;
    }
    for (int64_t b = 0; b < blocks; ++b) block_most[b] = INT64_MIN;
    for (int64_t k = 0; k < n_c; ++k) {
      if (m.ctl_inregion[k]) block_most[k / kQrnWalkBlock] = std::max(block_most[k / kQrnWalkBlock], ctl_pi[k]);
    }
    // The pairs held by treated unit.
    const qrn_pairarcs &a = p.pairs;
    for (int64_t j = 0; j < a.n; ++j) ++first[a.trt[j] + 1];
    for (int64_t i = 0; i < n_t; ++i) first[i + 1] += first[i];
    for (int64_t j = 0; j < a.n; ++j) held[first[a.trt[j]]++] = static_cast<int32_t>(j);
    for (int64_t i = n_t; i > 0; --i) first[i] = first[i - 1];
    first[0] = 0;
    void *trt = work->uf[qrn_uf_treat];
    const qrn_recview &t = work->trtview;
    qvufreset(trt, qvuf_rewind);
    bool ok = true;
    Best best;
    for (int32_t i = 0; i < m.n_t && ok; ++i) {
      qvufread(trt, t.buffer, static_cast<int32_t>(t.length));
      if (!p.trt_has[i]) continue;
      for (int64_t j = first[i]; j < first[i + 1]; ++j) mark[a.ctl[held[j]]] = 1;
      const Wide own = trt_pi[i];
      // A pair's reduced cost is at least its distance's cost plus the unit's potential less
      // the largest potential of a control further out on its side of the walk: past the
      // distance where that is not negative, the side has nothing to add. The sides are told
      // apart by the first control visited (the lower side lies below it, the upper above;
      // for that one the largest potential of all bounds both). A round adds a unit's most
      // negative pairs.
      int32_t first_k = -1;
      qrn_walk_pairs(match, streams, group, work, p.scale, [&](int32_t k, double e) {
        double d = 0;
        if (p.scale == nullptr) {
          // A distance is never negative: a control whose potential the unit's reaches prices
          // every pair with it at 0 or more, and one the round would not keep even at distance
          // 0 neither; their distances need not be computed.
          const Wide block_bound = own - block_most[k / kQrnWalkBlock];
          if (block_bound >= 0 || !best.takes(block_bound)) return qrn_walk::skip_block;
          if (mark[k] || own >= ctl_pi[k] || !best.takes(own - ctl_pi[k]) ||
              qrn_pair_distance(match, group, work, mah, k, &d) != 0)
            return qrn_walk::go_on;
          const Wide reduced = Wide{std::llround(d * scale)} + own - ctl_pi[k];
          if (reduced < 0) best.offer(reduced, k, d);
          return qrn_walk::go_on;
        }
        // An allowed pair's distance is its score distance e here, its cost that on the grid.
        const double on = p.grid > 0 ? grid_distance(p, i, k) : e;
        const Wide cost = std::llround(on * scale);
        if (first_k < 0) first_k = k;
        const int64_t further = k == first_k ? ctl_most : k < first_k ? most_below[k] : most_above[k];
        // The bound only grows along a side, so once the round would keep none of the rest
        // the side is done.
        const Wide bound = cost + own - further;
        if (bound >= 0 || !best.takes(bound)) return qrn_walk::end_side;
        // Nor has the rest of the control's block on this side, when its largest potential
        // prices it at 0 or more (or above what the round keeps) at this distance.
        const Wide block_bound = cost + own - block_most[k / kQrnWalkBlock];
        if (block_bound >= 0 || !best.takes(block_bound)) return qrn_walk::skip_block;
        const Wide reduced = cost + own - ctl_pi[k];
        if (mark[k] || reduced >= 0 || !best.takes(reduced) || qrn_pair_distance(match, group, work, mah, k, &d) != 0)
          return qrn_walk::go_on;
        best.offer(reduced, k, on);
        return qrn_walk::go_on;
      });
      for (int64_t j = first[i]; j < first[i + 1]; ++j) mark[a.ctl[held[j]]] = 0;
      for (int32_t j = 0; j < best.size && ok; ++j) ok = qrn_pairs_append(run, &added, i, best.k[j], best.d[j]);
      best.size = 0;
    }
    for (int64_t j = 0; j < added.n && ok; ++j) {
      ok = qrn_pairs_append(run, &p.pairs, added.trt[j], added.ctl[j], added.cost[j]);
      p.ctl_has[added.ctl[j]] = 1;
    }
    if (ok) result = added.n;
  }
  qrn_pairs_free(run, &added);
  qrn_flow_give(run, first);
  qrn_flow_give(run, held);
  qrn_flow_give(run, mark);
  qrn_flow_give(run, most_below);
  qrn_flow_give(run, most_above);
  qrn_flow_give(run, block_most);
  return result;
}
