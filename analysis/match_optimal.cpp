// Optimal matching with a fixed number K of controls per treated unit: the allowed pairs
// become arcs from K copies of each treated unit to the controls, and the host's assignment
// solver finds the largest matching of least total distance. Where the solver gives node
// potentials, it holds only a part of the pairs: each treated unit's nearest controls, then
// every pair whose reduced cost under the last solve's potentials is negative, solved again
// until none is; the potentials then certify the optimum of all the pairs
// (docs/architecture.md, "Optimal matching on a part of the pairs").
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/match_arcbudget.h"
#include "analysis/match_flowhost.h"
#include "analysis/match_seed.h"
#include "analysis/match_spread.h"
#include "analysis/match_walk.h"
#include "analysis/matchsets.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"
#include "host/flow.h"
#include "host/progress.h"
#include "state/optsupport.h"

namespace {

using Wide = __int128;

// What an arc of the assignment takes while it is built and solved: the pair arrays (16 bytes
// a pair), the arc set's graph and costs (24) and the network simplex (about 48), measured.
constexpr int64_t kBytesPerArc = 96;

// Sets from solution arcs, each joining a treated unit to a control.
void add_pair(qrn_matchsets &m, int32_t i, int32_t k) {
  if (m.trt_setid[i] != 0) {
    m.ctl_setid[k] = m.trt_setid[i];
    ++m.set_nctl[m.trt_setid[i] - 1];
  } else if (m.ctl_setid[k] != 0) {
    m.trt_setid[i] = m.ctl_setid[k];
    ++m.set_ntrt[m.ctl_setid[k] - 1];
  } else {
    m.set_ntrt[m.nsets] = m.set_nctl[m.nsets] = 1;
    m.trt_setid[i] = m.ctl_setid[k] = ++m.nsets;
  }
}

bool append(qrn_state *s, qrn_pairarcs &a, int32_t i, int32_t k, double d) {
  if (a.n == a.cap && !qrn_pairs_grow(s, &a)) return false;
  a.trt[a.n] = i;
  a.ctl[a.n] = k;
  a.cost[a.n] = d;
  ++a.n;
  return true;
}

// The state of one problem while it is solved.
struct Problem {
  qrn_state *s = nullptr;
  int64_t K = 1, n_t = 0, n_c = 0, n_cr = 0;
  qrn_pairarcs pairs;          // the pairs the arc set holds, by treated unit at first
  int32_t *trt_has = nullptr;  // n_t: 1 when the unit has an allowed pair
  int32_t *ctl_has = nullptr;  // n_c: 1 when the control is in a pair held
  int64_t c_t = 0;
  double largest = 0;       // a bound on the distance of every allowed pair
  double *scale = nullptr;  // the walks' scores of the controls (qrn_walk_scale_open)
  double *point = nullptr;  // n_t: the treated units' scores on the same scale (PS and LPS)
  double grid = 0;          // the solver's cost unit, to which the scores go for the arcs' costs
};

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
double grid_distance(const Problem &p, int32_t i, int32_t k) {
  return std::fabs(on_grid(p.point[i], p.grid) - on_grid(p.scale[k], p.grid));
}

// Each treated unit's 2K + 3 nearest allowed controls (fewer when it has fewer) and its
// controls in a largest matching (match_seed.h), the unit's flags and the bound on the
// distances of its pairs.
bool start_pairs(Problem &p) {
  qrn_state *s = p.s;
  qrn_matchsets &m = *s->group.matchsets;
  const int64_t want = 2 * p.K + 3;
  const bool mah = s->match.stat == qrn_stat_mah;
  auto *best_d = static_cast<double *>(qrn_flow_get(s, 8 * want));
  auto *best_k = static_cast<int32_t *>(qrn_flow_get(s, 4 * want));
  auto *seed = static_cast<int32_t *>(qrn_flow_get(s, 4 * (p.n_t > 0 ? p.n_t * p.K : 1)));
  if (best_d == nullptr || best_k == nullptr || seed == nullptr || !qrn_cardinality_seed(s, p.K, seed)) {
    qrn_flow_give(s, best_d);
    qrn_flow_give(s, best_k);
    qrn_flow_give(s, seed);
    return false;
  }
  void *trt = s->work.uf[qrn_uf_treat];
  const qrn_recview &t = s->work.trtview;
  qvufreset(trt, qvuf_rewind);
  m.n_region = 0;
  bool ok = true;
  for (int32_t i = 0; i < m.n_t && ok; ++i) {
    qvufread(trt, t.buffer, static_cast<int32_t>(t.length));
    if (*t.slot[qrn_trt_status] < 0.5) continue;
    ++m.n_region;
    int64_t got = 0;
    // The nearest by distance, kept in order; the nearer side first on a tie.
    qrn_walk_pairs(s, p.scale, [&](int32_t k, double) {
      double d = 0;
      if (qrn_pair_distance(s, k, &d) != 0) return qrn_walk::go_on;
      if (mah) p.largest = std::max(p.largest, d);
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
      return !mah && got == want ? qrn_walk::end_walk : qrn_walk::go_on;
    });
    if (got == 0) continue;
    p.trt_has[i] = 1;
    ++p.c_t;
    for (int64_t j = 0; j < got && ok; ++j) {
      ok = append(s, p.pairs, i, best_k[j], best_d[j]);
      p.ctl_has[best_k[j]] = 1;
    }
    for (int64_t r = 0; r < p.K && ok; ++r) {
      const int32_t k = seed[i * p.K + r];
      double d = 0;
      if (k < 0 || std::find(best_k, best_k + got, k) != best_k + got || qrn_pair_distance(s, k, &d) != 0) continue;
      ok = append(s, p.pairs, i, k, d);
      p.ctl_has[k] = 1;
    }
    if (!mah) {
      const double x = *t.slot[qrn_trt_ps];
      int32_t first = 0, last = 0;
      p.point[i] = qrn_walk_point(s, x);
      if (qrn_pair_window(s, x, &first, &last)) {
        const double at = p.point[i];
        p.largest = std::max({p.largest, std::fabs(at - p.scale[first]), std::fabs(at - p.scale[last])});
      }
    }
  }
  qrn_flow_give(s, best_d);
  qrn_flow_give(s, best_k);
  qrn_flow_give(s, seed);
  return ok;
}

// K copies of the pairs held from `from` on, added to the arc set.
void add_arcs(qrn_flowhost &h, const Problem &p, int64_t from) {
  const qrn_pairarcs &a = p.pairs;
  for (int64_t r = 0; r < p.K && h.ok(); ++r) {
    for (int64_t j = from; j < a.n && h.ok(); ++j) {
      qvgarc *arc = h.gm->qvg_addarc(h.set, r * p.n_t + a.trt[j], p.K * p.n_t + a.ctl[j], &h.status);
      if (h.ok()) h.status = h.gm->qvg_setarc(arc, h.set, qvg_attr_cost, a.cost[j]);
    }
  }
}

// A new arc set of K copies of the pairs held.
void build(qrn_flowhost &h, const Problem &p) {
  if (h.set != nullptr) h.gm->qvg_freeset(h.set);
  h.set = nullptr;
  int64_t c_c = 0;
  for (int64_t k = 0; k < p.n_c; ++k) c_c += p.ctl_has[k];
  if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_param_arcs, p.pairs.n);
  if (h.ok()) h.set = h.gm->qvg_arcset(h.graph, p.K * p.c_t + c_c, &h.status);
  add_arcs(h, p, 0);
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

// The pairs not held whose reduced cost under the last solve's potentials is negative, added
// to those held; their number, or -1 after a failure.
int64_t price(qrn_flowhost &h, Problem &p) {
  qrn_state *s = p.s;
  qrn_matchsets &m = *s->group.matchsets;
  const int64_t K = p.K, n_t = p.n_t, n_c = p.n_c, count = K * n_t + n_c + 1;
  auto *ids = static_cast<int64_t *>(qrn_flow_get(s, 8 * count));
  auto *pi = static_cast<int64_t *>(qrn_flow_get(s, 8 * count));
  auto *first = static_cast<int64_t *>(qrn_flow_get(s, 8 * (n_t + 1)));
  auto *held = static_cast<int32_t *>(qrn_flow_get(s, 4 * (p.pairs.n > 0 ? p.pairs.n : 1)));
  auto *mark = static_cast<uint8_t *>(qrn_flow_get(s, n_c > 0 ? n_c : 1));
  // The largest potential of a control of the region at or below each control index, and at
  // or above it: what bounds the rest of a side of a walk.
  auto *most_below = static_cast<int64_t *>(qrn_flow_get(s, 8 * (n_c > 0 ? n_c : 1)));
  auto *most_above = static_cast<int64_t *>(qrn_flow_get(s, 8 * (n_c > 0 ? n_c : 1)));
  // The largest potential of a control of the region in each block of the walks.
  const int64_t blocks = n_c / kQrnWalkBlock + 1;
  auto *block_most = static_cast<int64_t *>(qrn_flow_get(s, 8 * blocks));
  qrn_pairarcs added;
  int64_t result = -1;
  double scale = 1;
  const bool have = ids != nullptr && pi != nullptr && first != nullptr && held != nullptr && mark != nullptr &&
                    most_below != nullptr && most_above != nullptr && block_most != nullptr;
  if (have) {
    for (int64_t v = 0; v + 1 < count; ++v) ids[v] = v;
    ids[count - 1] = qvf_node_sink;
    h.status = h.fm->qvf_potentials(h.solver, count, ids, pi, &scale);
  }
  if (have && h.ok()) {
    // A treated unit's potential: the least of its copies; a control's: its own, or the
    // sink's when the arc set does not hold it (an arc to the sink at no cost would be tight).
    int64_t *trt_pi = ids;  // reused: n_t entries
    int64_t *ctl_pi = ids + n_t;
    const int64_t sink = pi[count - 1];
    int64_t ctl_most = sink;
    for (int64_t i = 0; i < n_t; ++i) {
      int64_t least = pi[i];
      for (int64_t r = 1; r < K; ++r) least = std::min(least, pi[r * n_t + i]);
      trt_pi[i] = least;
    }
    for (int64_t k = 0; k < n_c; ++k) {
      const int64_t v = pi[K * n_t + k];
      ctl_pi[k] = v == qvf_no_potential ? sink : v;
      if (m.ctl_inregion[k]) ctl_most = std::max(ctl_most, ctl_pi[k]);
      most_below[k] = ctl_most;
    }
    for (int64_t k = n_c - 1, most = sink; k >= 0; --k) {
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
    void *trt = s->work.uf[qrn_uf_treat];
    const qrn_recview &t = s->work.trtview;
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
      qrn_walk_pairs(s, p.scale, [&](int32_t k, double e) {
        double d = 0;
        if (p.scale == nullptr) {
          // A distance is never negative: a control whose potential the unit's reaches prices
          // every pair with it at 0 or more, and one the round would not keep even at distance
          // 0 neither; their distances need not be computed.
          const Wide block_bound = own - block_most[k / kQrnWalkBlock];
          if (block_bound >= 0 || !best.takes(block_bound)) return qrn_walk::skip_block;
          if (mark[k] || own >= ctl_pi[k] || !best.takes(own - ctl_pi[k]) || qrn_pair_distance(s, k, &d) != 0)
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
        if (mark[k] || reduced >= 0 || !best.takes(reduced) || qrn_pair_distance(s, k, &d) != 0) return qrn_walk::go_on;
        best.offer(reduced, k, on);
        return qrn_walk::go_on;
      });
      for (int64_t j = first[i]; j < first[i + 1]; ++j) mark[a.ctl[held[j]]] = 0;
      for (int32_t j = 0; j < best.size && ok; ++j) ok = append(s, added, i, best.k[j], best.d[j]);
      best.size = 0;
    }
    for (int64_t j = 0; j < added.n && ok; ++j) {
      ok = append(s, p.pairs, added.trt[j], added.ctl[j], added.cost[j]);
      p.ctl_has[added.ctl[j]] = 1;
    }
    if (ok) result = added.n;
  }
  qrn_pairs_free(s, &added);
  qrn_flow_give(s, ids);
  qrn_flow_give(s, pi);
  qrn_flow_give(s, first);
  qrn_flow_give(s, held);
  qrn_flow_give(s, mark);
  qrn_flow_give(s, most_below);
  qrn_flow_give(s, most_above);
  qrn_flow_give(s, block_most);
  return result;
}

// Every allowed pair, for a solver without potentials; false after a memory failure or the
// refusal of a network too large (result set).
bool all_pairs(Problem &p, int32_t *result) {
  qrn_state *s = p.s;
  int64_t count = 0;
  if (!qrn_count_pairs(s, &count)) {
    *result = qrn_match_nomem;
    return false;
  }
  if (!qrn_network_fits(s, p.K * count, kBytesPerArc, 0)) {
    *result = qrn_match_none;
    return false;
  }
  if (!qrn_pairs_collect(s, &p.pairs, p.trt_has, p.ctl_has, &s->group.matchsets->n_region)) {
    *result = qrn_match_nomem;
    return false;
  }
  for (int64_t i = 0; i < p.n_t; ++i) p.c_t += p.trt_has[i];
  return true;
}

// Whether the Mahalanobis distance is better solved on all its pairs at once: every round of
// pricing computes the distance of every pair of the caliper windows, which costs more than
// one solve of a network that fits easily (within a quarter of the memory the step may use).
bool mah_whole(qrn_state *s, int64_t K) {
  if (s->match.stat != qrn_stat_mah) return false;
  int64_t count = 0;
  if (!qrn_count_pairs(s, &count)) return false;
  const double need = static_cast<double>(K) * static_cast<double>(count) * kBytesPerArc;
  return need <= static_cast<double>(qvmemkb(nullptr)) * 1024.0 / 4;
}

// K lowered to the controls of the region, with note 263.
int64_t settle_k(qrn_state *s, int64_t n_cr) {
  const int64_t K = s->match.kcontrols;
  if (K <= n_cr || n_cr < 1) return K;
  qvmsg(kCat, msg_controls_per_treated_lowered, static_cast<int32_t>(n_cr));
  qrn_warned(s);
  return n_cr;
}

}  // namespace

extern "C" {

int32_t qrn_check_flow_sets(qrn_state *s) {
  const qrn_matchsets &m = *s->group.matchsets;
  const int32_t kind = s->match.optform;
  if (kind != qrn_opt_full && m.nsets < m.n_region) return 1;
  // K as the matching lowered it to the controls of the region.
  int64_t n_cr = 0;
  for (int32_t k = 0; kind == qrn_opt_fixed && k < m.n_c; ++k) n_cr += m.ctl_inregion[k];
  const int64_t K = kind == qrn_opt_fixed && n_cr >= 1 && s->match.kcontrols > n_cr ? n_cr : s->match.kcontrols;
  int64_t ntrt = 0;
  for (int32_t set = 0; set < m.nsets; ++set) {
    const int32_t nt = m.set_ntrt[set], nc = m.set_nctl[set];
    if (kind == qrn_opt_fixed && nc != K) return 1;
    if (kind != qrn_opt_fixed && nc > s->match.kmax) return 1;
    if (kind == qrn_opt_varratio && nc < s->match.kmin) return 1;
    if (kind == qrn_opt_full && nt > s->match.kmaxtreated) return 1;
    ntrt += nt;
  }
  if (ntrt != m.n_region) return 1;
  // FULL may match more controls than reach the sink (one passes its unit on to the balance
  // node), so only VARRATIO must match exactly N.
  if (kind == qrn_opt_varratio) {
    int64_t nctl = 0;
    for (int32_t set = 0; set < m.nsets; ++set) nctl += m.set_nctl[set];
    if (nctl != m.n_ctl_target) return 1;
  }
  return 0;
}

int32_t qrn_match_optimal(qrn_state *s) {
  qrn_matchsets &m = *s->group.matchsets;
  m.total_dist = 0;
  m.nsets = 0;
  m.arcs_held = 0;
  Problem p;
  p.s = s;
  p.n_t = m.n_t;
  p.n_c = m.n_c;
  for (int32_t k = 0; k < m.n_c; ++k) p.n_cr += m.ctl_inregion[k];
  p.K = settle_k(s, p.n_cr);
  const int64_t K = p.K, n_t = m.n_t;
  p.trt_has = static_cast<int32_t *>(qrn_flow_get(s, 4 * (n_t > 0 ? n_t : 1)));
  p.ctl_has = static_cast<int32_t *>(qrn_flow_get(s, 4 * int64_t{m.n_c > 0 ? m.n_c : 1}));
  p.point = static_cast<double *>(qrn_flow_get(s, 8 * (n_t > 0 ? n_t : 1)));
  if (p.trt_has == nullptr || p.ctl_has == nullptr || p.point == nullptr || !qrn_pairs_grow(s, &p.pairs)) {
    qrn_flow_give(s, p.trt_has);
    qrn_flow_give(s, p.ctl_has);
    qrn_flow_give(s, p.point);
    return qrn_match_nomem;
  }
  int32_t result = qrn_match_done;
  qrn_flowhost h;
  h.open(qvf_kind_assignment);
  const bool priced = h.ok() && h.fm->qvf_option(h.solver, qvf_option_extension, 1) == 0 && !mah_whole(s, K);
  // Where the host has it, the solves start from the last basis and can be stopped.
  if (h.ok()) h.fm->qvf_option(h.solver, qvf_option_resolve, 1);
  p.scale = priced ? qrn_walk_scale_open(s) : nullptr;
  if (priced && s->match.stat != qrn_stat_mah && p.scale == nullptr) {
    result = qrn_match_nomem;
  } else if (K < 1) {
    result = qrn_match_none;
  } else if (priced ? !start_pairs(p) : !all_pairs(p, &result)) {
    if (priced) result = qrn_match_nomem;
  } else if (p.pairs.n == 0) {
    result = qrn_match_none;
  } else if (p.scale != nullptr) {
    // The arcs' costs on the grid of the solver's cost unit. A cost on the grid can pass the
    // largest distance by a unit, which the bound given to the solver leaves room for.
    p.largest *= 1 + 1e-9;
    p.grid = cost_unit(p.largest, K * p.c_t + p.n_cr, std::min(K * p.c_t, p.n_cr));
    for (int64_t j = 0; j < p.pairs.n && p.grid > 0; ++j)
      p.pairs.cost[j] = grid_distance(p, p.pairs.trt[j], p.pairs.ctl[j]);
  }
  qvgarc **solution = nullptr;
  double sum = 0, objective = 0;
  if (result == qrn_match_done && h.ok()) {
    h.graph = h.gm->qvg_create(h.lib, &h.status);
    if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_attr_cost, 1);
    if (h.ok()) h.status = h.gm->qvg_setparam(h.graph, qvg_param_directed, 1);
    // The whole problem, for the scale of the costs and the size of the assignment: every
    // copy of a treated unit with a pair and every control of the region.
    if (h.ok() && priced) {
      h.status = h.fm->qvf_whole(h.solver, p.largest, K * p.c_t + p.n_cr, std::min(K * p.c_t, p.n_cr));
    }
    // Each round adds the pairs priced in to the arc set, so that a solver that starts again
    // from its last basis (option 201) goes on where the last round ended.
    int64_t in_set = 0;
    while (h.ok()) {
      if (!qrn_network_fits(s, K * p.pairs.n, kBytesPerArc, 0)) {
        result = qrn_match_none;
        break;
      }
      if (in_set == 0)
        build(h, p);
      else
        add_arcs(h, p, in_set);
      in_set = p.pairs.n;
      h.solve(&m.flow_state, &objective);
      m.arcs_held = K * p.pairs.n;
      // How far the matching is: the treated units the round's solution matches (its pairs
      // over K) of those with a pair.
      int64_t carried = 0;
      if (h.ok() && h.fm->qvf_count(h.solver, qvf_item_solution_arcs, &carried) == 0) {
        qvprogress(qvphase_matching, carried / K, p.c_t);
      }
      if (!priced || !h.ok()) break;
      const int64_t added = price(h, p);
      if (added < 0 && h.ok()) h.status = qrn_flow_nomemory;
      if (added <= 0) break;
    }
    p.pairs.n = 0;  // the arc set holds the pairs now
    int64_t c_c = 0;
    for (int32_t k = 0; k < m.n_c; ++k) c_c += p.ctl_has[k];
    const int64_t nsol = K * p.c_t < c_c ? K * p.c_t : c_c;
    int64_t count = 0;
    if (h.ok() && result == qrn_match_done) {
      solution = static_cast<qvgarc **>(qrn_flow_get(s, 8 * (nsol > 0 ? nsol : 1)));
      if (solution == nullptr) h.status = qrn_flow_nomemory;
    }
    if (h.ok() && result == qrn_match_done) h.status = h.fm->qvf_count(h.solver, qvf_item_solution_arcs, &count);
    if (h.ok() && count > nsol) h.status = 1;
    if (h.ok() && count > 0) h.status = h.fm->qvf_handles(h.solver, qvf_item_solution_arcs, count, solution);
    // The solution's pairs, in its order, in the arrays of the pairs held: each solution arc
    // is a pair held, no two of them the same.
    if (h.ok() && count > p.pairs.cap) h.status = 1;
    for (int64_t j = 0; j < count && h.ok(); ++j) {
      const double cost = h.gm->qvg_getarc(solution[j], h.set, qvg_attr_cost, 1.0);
      int64_t tail = 0, head = 0;
      h.status = h.gm->qvg_arcends(solution[j], &tail, &head);
      if (!h.ok()) break;
      p.pairs.trt[j] = static_cast<int32_t>(tail % n_t);
      p.pairs.ctl[j] = static_cast<int32_t>(head - K * n_t);
      // The pair's own distance, not its distance on the grid.
      sum += p.grid > 0 ? std::fabs(p.point[p.pairs.trt[j]] - p.scale[p.pairs.ctl[j]]) : cost;
    }
    if (h.ok()) {
      qrn_spread_ties(s, K, p.pairs.trt, count);
      for (int64_t j = 0; j < count; ++j) add_pair(m, p.pairs.trt[j], p.pairs.ctl[j]);
    }
  }
  h.close();
  if (result == qrn_match_done) {
    result = qrn_flow_outcome(s, h);
    if (result == qrn_match_done) {
      m.total_dist = sum;
      bool short_set = m.nsets < m.n_region;
      for (int32_t set = 0; set < m.nsets && !short_set; ++set) short_set = m.set_nctl[set] < K;
      if (short_set) {
        m.some_unmatched = 1;
        result = qrn_match_short;
      }
    }
    if (result == qrn_match_nomem || result == qrn_match_solver) m.total_dist = objective;
  }
  qrn_flow_give(s, solution);
  qrn_walk_scale_close(s, p.scale);
  qrn_pairs_free(s, &p.pairs);
  qrn_flow_give(s, p.trt_has);
  qrn_flow_give(s, p.ctl_has);
  qrn_flow_give(s, p.point);
  return result;
}

}  // extern "C"
