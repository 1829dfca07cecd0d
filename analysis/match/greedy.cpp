// Greedy matching, one treated unit at a time in QRNTREAT order, and matching with
// replacement of several controls per treated unit.
#include "analysis/match/sets.h"
#include "base/services.h"
#include "host/files.h"
#include "host/progress.h"
#include "state/blockread.h"

namespace {

// One pass over QRNTREAT: each treated record in the region goes through the view to visit,
// which reads it and the matching arrays and changes only the arrays.
template <typename Visit>
void treated_pass(qrn_work *work, const qrn_group *group, Visit visit) {
  void *trt = work->uf[qrn_uf_treat];
  const qrn_recview &v = work->trtview;
  qvufreset(trt, qvuf_rewind);
  for (int32_t i = 0; i < group->matchsets->n_t; ++i) {
    qvprogress(qvphase_matching, i, group->matchsets->n_t);
    qrn_read_exact(trt, v.buffer, v.length);
    if (*v.slot[qrn_trt_status] >= 0.5) visit(i);
  }
}

int32_t result(const qrn_matchsets &m) {
  if (m.nsets == 0) return qrn_match_none;
  return m.some_unmatched ? qrn_match_short : qrn_match_done;
}

// Sets under REPLACE are labelled in the order they are made; a merge links the later label
// to the earlier one, so a set's root is its earliest label.
int32_t root(int32_t *parent, int32_t label) {
  while (parent[label - 1] != label) label = parent[label - 1] = parent[parent[label - 1] - 1];
  return label;
}

// Labels to ids 1.. in the order of the roots: the ids that relabelling at every merge (set
// hi joins lo, later sets move down) would have given. A label's parent is never later, so
// one ascending pass finds every final id.
void compact_sets(qrn_matchsets &m, int32_t made) {
  int32_t *id = m.set_parent, n = 0;
  for (int32_t l = 1; l <= made; ++l) {
    const int32_t p = id[l - 1];
    if (p == l) {
      id[l - 1] = ++n;
      m.set_ntrt[n - 1] = m.set_ntrt[l - 1];
      m.set_nctl[n - 1] = m.set_nctl[l - 1];
    } else {
      id[l - 1] = id[p - 1];
    }
  }
  for (int32_t t = n; t < made; ++t) m.set_ntrt[t] = m.set_nctl[t] = 0;
  for (int32_t i = 0; i < m.n_t; ++i) {
    if (m.trt_setid[i] != 0) m.trt_setid[i] = id[m.trt_setid[i] - 1];
  }
  for (int32_t k = 0; k < m.n_c; ++k) {
    if (m.ctl_setid[k] != 0) m.ctl_setid[k] = id[m.ctl_setid[k] - 1];
  }
  m.nsets = n;
}

}  // namespace

extern "C" {

int32_t qrn_match_greedy(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                         qrn_mahdist *mah) {
  qrn_matchsets &m = *group->matchsets;
  m.total_dist = 0;
  m.some_unmatched = 0;
  const int32_t k_passes = match->kcontrols;
  if (k_passes < 1) {
    m.nsets = 0;
    return qrn_match_none;
  }
  int32_t made = 0;
  for (int32_t pass = 1; pass <= k_passes; ++pass) {
    treated_pass(work, group, [&](int32_t i) {
      double d = 0;
      const int32_t k = qrn_nearest_control(match, streams, group, work, mah, &d);
      if (k < 0) {
        m.some_unmatched = 1;
        return;
      }
      if (m.trt_setid[i] != 0) {
        m.ctl_setid[k] = m.trt_setid[i];
        ++m.set_nctl[m.trt_setid[i] - 1];
        qrn_control_taken(&m, k);
      } else if (m.ctl_setid[k] != 0) {  // under REPLACE only
        m.trt_setid[i] = m.ctl_setid[k];
        ++m.set_ntrt[m.ctl_setid[k] - 1];
      } else {
        m.set_nctl[made] = m.set_ntrt[made] = 1;
        m.ctl_setid[k] = m.trt_setid[i] = ++made;
        qrn_control_taken(&m, k);
      }
      m.total_dist += d;
    });
  }
  m.nsets = made;
  return result(m);
}

int32_t qrn_match_replace(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                          qrn_mahdist *mah) {
  qrn_matchsets &m = *group->matchsets;
  m.total_dist = 0;
  m.nsets = 0;
  m.some_unmatched = 0;
  for (int32_t k = 0; k < m.n_c; ++k) m.ctl_repwgt[k] = 0;
  int32_t made = 0, *parent = m.set_parent;
  auto label_root = [&](int32_t label) { return label == 0 ? 0 : root(parent, label); };
  treated_pass(work, group, [&](int32_t i) {
    m.pick_count = 0;
    int32_t fresh = 0;
    for (int32_t j = 1; j <= match->kcontrols; ++j) {
      double d = 0;
      const int32_t k = qrn_nearest_control(match, streams, group, work, mah, &d);
      if (k < 0) {
        m.some_unmatched = 1;
        break;
      }
      const int32_t c = label_root(m.ctl_setid[k]), t = label_root(m.trt_setid[i]);
      if (j == 1) {
        if (c != 0) {
          m.trt_setid[i] = c;
        } else {
          ++fresh;
          parent[made] = made + 1;
          m.ctl_setid[k] = m.trt_setid[i] = ++made;
        }
      } else if (c == 0) {
        ++fresh;
        m.ctl_setid[k] = t;
      } else if (c != t) {
        const int32_t lo = c < t ? c : t, hi = c < t ? t : c;
        parent[hi - 1] = lo;
        m.set_ntrt[lo - 1] += m.set_ntrt[hi - 1];
        m.set_nctl[lo - 1] += m.set_nctl[hi - 1];
        m.ctl_setid[k] = m.trt_setid[i] = lo;
      }
      m.pick_list[m.pick_count++] = k;
      m.total_dist += d;
    }
    if (m.pick_count == 0) return;
    const int32_t set = label_root(m.trt_setid[i]);
    ++m.set_ntrt[set - 1];
    m.set_nctl[set - 1] += fresh;
    for (int32_t j = 0; j < m.pick_count; ++j) m.ctl_repwgt[m.pick_list[j]] += 1.0 / m.pick_count;
  });
  compact_sets(m, made);
  return result(m);
}

}  // extern "C"
