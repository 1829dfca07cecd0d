/*
 * Settles how many controls an optimal matching is to use, and turns chosen pairs into numbered
 * match sets. The number comes from the ratio options, is lowered to the controls the region has,
 * and is then checked against the limits per unit. Once pairs exist, qrn_flow_sets joins the units
 * they link by union-find, and each connected component becomes one set.
 */
#include "analysis/match_flownet.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "analysis/matchsets.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "state/runpool.h"

namespace {

// The number of controls to match, before any check.
int64_t controls_to_match(const qrn_matchopts *match, int64_t n_tr, int64_t n_c) {
  switch (match->ratiokind) {
    case qrn_ratio_kmean: return static_cast<int64_t>(std::ceil(n_tr * match->kmean));
    case qrn_ratio_pct: return static_cast<int64_t>(std::ceil(n_c * match->pctcontrol / 100.0));
    case qrn_ratio_ncontrol: return match->ncontrol;
    default: break;
  }
  // The midpoint of the allowed ratios, rounded up after scaling: kmin 1 and kmax 4 give 2.5, so
  // 25 controls for 10 treated units.
  const double c = match->optform == qrn_opt_varratio ? 0.5 * (match->kmax + match->kmin)
                                                      : 0.5 * (match->kmax + 1.0 / match->kmaxtreated);
  return static_cast<int64_t>(std::ceil(c * n_tr));
}

int32_t find(int32_t *parent, int32_t x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

}  // namespace

void qrn_flowtarget::lower_to(qrn_run *run, int64_t most) {
  // The message reports asked, not N, so a second lowering still names the original request.
  if (N <= most) return;
  N = most;
  qvmsg(kCat, msg_controls_lowered, static_cast<int32_t>(std::min<int64_t>(asked, INT32_MAX)), static_cast<int32_t>(N));
  qrn_run_warned(run);
}

int32_t qrn_flowtarget_settle(const qrn_matchopts *match, const qrn_matchsets *sets, qrn_run *run, qrn_flowtarget *t) {
  const qrn_matchsets &m = *sets;
  const bool full = match->optform == qrn_opt_full;
  const int64_t n_tr = m.n_region;
  int64_t n_cr = 0;
  for (int32_t k = 0; k < m.n_c; ++k) n_cr += m.ctl_inregion[k];
  t->N = t->asked = controls_to_match(match, n_tr, m.n_c);
  t->lower_to(run, n_cr);
  int32_t refusal = 0;
  // Checked after the lowering, so a shortage of region controls can itself lead to a refusal
  // below.
  if (t->N > match->kmax * n_tr) {
    refusal = msg_controls_above_kmax;
  } else if (!full && match->kmin * n_tr > t->N) {
    refusal = msg_controls_below_kmin;
  } else if (full && m.n_t > t->N * match->kmaxtreated) {
    refusal = msg_controls_too_few_for_kmaxtreated;
  }
  if (refusal == 0) return qrn_match_done;
  qvmsg(kCat, refusal);
  qrn_run_warned(run);
  return qrn_match_none;
}

int64_t qrn_flow_trt_spill(const qrn_matchopts *match) {
  // Full matching counts from one control, the other forms from kmin: kmax 4 and kmin 2 leave 2.
  return match->optform == qrn_opt_full ? match->kmax - 1 : match->kmax - match->kmin;
}

int64_t qrn_flow_ctl_spill(const qrn_matchopts *match) {
  return match->optform == qrn_opt_full ? match->kmaxtreated - 1 : 0;
}

void qrn_flow_too_few(const qrn_matchsets *sets, qrn_run *run, int64_t with_arcs) {
  qvmsg(kCat, msg_caliper_too_few_controls, static_cast<int32_t>(sets->n_region - with_arcs));
  qrn_run_warned(run);
}

// Needs 2 x (n_t + n_c) entries in parent, and nsets, set ids and set sizes at zero on entry.
// Control k is node n_t + k.
void qrn_flow_sets(qrn_matchsets *sets, const qrn_pairarcs &a, int32_t *parent) {
  qrn_matchsets &m = *sets;
  const int32_t n_t = m.n_t, nodes = m.n_t + m.n_c;
  for (int32_t x = 0; x < nodes; ++x) parent[x] = x;
  for (int64_t j = 0; j < a.n; ++j) {
    const int32_t r1 = find(parent, a.trt[j]), r2 = find(parent, n_t + a.ctl[j]);
    if (r1 != r2) parent[r2] = r1;
  }
  // Ids by the first pair of each component, kept at the root's entry of the second half.
  int32_t *id_of_root = parent + nodes;
  for (int32_t x = 0; x < nodes; ++x) id_of_root[x] = 0;
  for (int64_t j = 0; j < a.n; ++j) {
    const int32_t i = a.trt[j], k = a.ctl[j], root = find(parent, i);
    if (id_of_root[root] == 0) id_of_root[root] = ++m.nsets;
    const int32_t id = id_of_root[root];
    // A unit can occur in several pairs but is counted once: pairs (0,0), (1,0) and (2,3) give set
    // 1 two treated units and one control, and set 2 one of each.
    if (m.trt_setid[i] == 0) {
      m.trt_setid[i] = id;
      ++m.set_ntrt[id - 1];
    }
    if (m.ctl_setid[k] == 0) {
      m.ctl_setid[k] = id;
      ++m.set_nctl[id - 1];
    }
  }
}
