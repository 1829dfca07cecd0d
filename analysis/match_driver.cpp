// The matching of one BY group: the control arrays, the order of the treated units, the method
// of METHOD=, its report, and the match sets written into QRNTREAT and QRNCNTL.
#include <cstring>

#include "analysis/match_caliper_note.h"
#include "analysis/matchsets.h"
#include "analysis/phases.h"
#include "analysis/worksort.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"
#include "host/missing.h"
#include "state/recblocks.h"

namespace {

constexpr int32_t kOrderObs = 130;  // the observation-number order of the treated file

void *block(qrn_state *s, int64_t count, int64_t size, bool &ok) {
  if (count <= 0) return nullptr;
  void *b = s->run.pool->alloc(s->run.pool, count * size, zpool_zero);
  if (b == nullptr) ok = false;
  return b;
}

void release(qrn_state *s, void *b) {
  if (b != nullptr) s->run.pool->free(s->run.pool, b, -1, 0);
}

void count_records(qrn_state *s, int32_t *n_t, int32_t *n_c) {
  void *vout = s->work.uf[qrn_uf_vout];
  const qrn_recview &v = s->work.voutview;
  qvufreset(vout, qvuf_rewind);
  *n_t = *n_c = 0;
  for (int32_t r = 0; r < s->group.nused; ++r) {
    qvufread(vout, v.buffer, static_cast<int32_t>(v.length));
    ++*(*v.slot[qrn_vout_treat] >= 0.5 ? n_t : n_c);
  }
}

// The record and its arrays; false when the pool has no room for them.
bool allocate(qrn_state *s) {
  bool ok = true;
  // The record lives as long as the run; MatchInfo reads its totals after the arrays went.
  if (s->group.matchsets == nullptr)
    s->group.matchsets = static_cast<qrn_matchsets *>(block(s, 1, sizeof(qrn_matchsets), ok));
  qrn_matchsets *m = s->group.matchsets;
  if (m == nullptr) return false;
  *m = qrn_matchsets{};
  count_records(s, &m->n_t, &m->n_c);
  m->n_e = s->model.nexact;
  const int64_t nsets = (m->n_t < m->n_c ? m->n_t : m->n_c) + 1;
  m->ctl_ps = static_cast<double *>(block(s, m->n_c, sizeof(double), ok));
  m->ctl_exact = static_cast<double *>(block(s, int64_t{m->n_c} * m->n_e, sizeof(double), ok));
  m->m = s->match.stat == qrn_stat_mah ? s->mah.dims : 0;
  m->ctl_mah = static_cast<double *>(block(s, int64_t{m->n_c} * m->m, sizeof(double), ok));
  m->trt_setid = static_cast<int32_t *>(block(s, m->n_t, sizeof(int32_t), ok));
  m->ctl_setid = static_cast<int32_t *>(block(s, m->n_c, sizeof(int32_t), ok));
  m->set_ntrt = static_cast<int32_t *>(block(s, nsets, sizeof(int32_t), ok));
  m->set_nctl = static_cast<int32_t *>(block(s, nsets, sizeof(int32_t), ok));
  // Only REPLACE with K above 1 weighs its controls by the picks.
  if (s->match.replacek) m->ctl_repwgt = static_cast<double *>(block(s, m->n_c, sizeof(double), ok));
  // Only the optimal methods leave out controls outside the region by these flags.
  if (s->match.method == qrn_method_optimal)
    m->ctl_inregion = static_cast<int32_t *>(block(s, m->n_c, sizeof(int32_t), ok));
  m->pick_list = s->match.replacebuf;
  if (s->match.replace) m->set_parent = static_cast<int32_t *>(block(s, nsets, sizeof(int32_t), ok));
  if (!s->match.replace && s->match.method != qrn_method_optimal) {
    m->free_up = static_cast<int32_t *>(block(s, int64_t{m->n_c} + 2, sizeof(int32_t), ok));
    m->free_down = static_cast<int32_t *>(block(s, int64_t{m->n_c} + 2, sizeof(int32_t), ok));
    for (int32_t k = -1; ok && k <= m->n_c; ++k) m->free_up[k + 1] = m->free_down[k + 1] = k;
  }
  return ok;
}

void load_controls(qrn_state *s) {
  qrn_matchsets &m = *s->group.matchsets;
  void *vout = s->work.uf[qrn_uf_vout];
  const qrn_recview &v = s->work.voutview;
  qvufreset(vout, qvuf_rewind);
  int32_t k = 0;
  for (int32_t r = 0; r < s->group.nused && k < m.n_c; ++r) {
    qvufread(vout, v.buffer, static_cast<int32_t>(v.length));
    if (*v.slot[qrn_vout_treat] >= 0.5) continue;
    m.ctl_ps[k] = *v.slot[qrn_vout_ps];
    if (m.ctl_inregion != nullptr) m.ctl_inregion[k] = *v.slot[qrn_vout_status] >= 0.5 ? 1 : 0;
    if (m.n_e > 0) std::memcpy(m.ctl_exact + int64_t{k} * m.n_e, v.block[qrn_voutb_exact], 8 * size_t(m.n_e));
    if (m.m > 0) {
      double *row = m.ctl_mah + int64_t{k} * m.m;
      if (s->mah.nvars > 0) std::memcpy(row, v.block[qrn_voutb_stats], 8 * size_t(s->mah.nvars));
      if (s->mah.ps_on) row[s->mah.ps] = *v.slot[qrn_vout_ps];
      if (s->mah.lps_on) row[s->mah.lps] = *v.slot[qrn_vout_lps];
    }
    ++k;
  }
}

// Sorts QRNTREAT on the keys; false after the host's message, with matching off.
bool sort_treated(qrn_state *s, const qrn_sortkey *keys, int32_t nkeys) {
  if (qrn_sort_in_place(s, s->work.uf[qrn_uf_treat], s->work.trtview, s->group.matchsets->n_t, keys, nkeys))
    return true;
  s->group.matching = 0;
  return false;
}

bool greedy_sorted(const qrn_state *s) {
  return s->match.method == qrn_method_greedy && s->streams.order != qrn_order_asc;
}

bool order_treated(qrn_state *s) {
  if (!greedy_sorted(s)) return true;
  qrn_sortkey k{qrn_trt_obs, zsortfld_ascending};
  if (s->streams.order == qrn_order_desc) k = {qrn_trt_ps, zsortfld_descending};
  if (s->streams.order == qrn_order_random) k = {qrn_trt_randkey, zsortfld_ascending};
  if (s->streams.order == kOrderObs) k = {qrn_trt_obs, zsortfld_ascending};
  return sort_treated(s, &k, 1);
}

int32_t run_method(qrn_state *s) {
  if (s->match.method == qrn_method_optimal)
    return s->match.optform == qrn_opt_fixed ? qrn_match_optimal(s) : qrn_match_flow(s);
  return s->match.replacek ? qrn_match_replace(s) : qrn_match_greedy(s);
}

// How many treated units of the support region the method left without a set.
void note_unmatched(const qrn_state *s) {
  const qrn_matchsets &m = *s->group.matchsets;
  int32_t matched = 0;
  for (int32_t i = 0; i < m.n_t; ++i) matched += m.trt_setid[i] != 0 ? 1 : 0;
  const auto region = static_cast<int32_t>(s->statvec.samp.sample[1].n_trt);
  qvmsg(kCat, msg_treated_unmatched_count, region - matched, region);
}

int32_t report(qrn_state *s, int32_t r) {
  switch (r) {
    case qrn_match_done: return 0;
    case qrn_match_short:
      if (s->match.kcontrols <= 1) {
        qvmsg(kCat, msg_treated_unmatched);
        note_unmatched(s);
      } else {
        qvmsg(kCat, msg_treated_fewer_controls, s->match.kcontrols);
      }
      s->run.status = zmax(s->run.status, 4);
      return 0;
    case qrn_match_nomem: qvmsg(kCat, msg_match_out_of_memory); break;
    case qrn_match_none:
      qvmsg(kCat, msg_match_no_sets);
      qrn_note_caliper_miss(&s->match, &s->streams, &s->group, &s->work);
      break;
    case qrn_match_solver:
      qvmsg(kCat, s->match.optform == qrn_opt_varratio ? msg_varratio_failed
                  : s->match.optform == qrn_opt_full   ? msg_full_failed
                                                       : msg_optimal_failed);
      break;
    default: break;
  }
  s->group.matching = 0;
  return r;
}

// What only the methods read goes once they are done: the results and the balance read the set
// ids, the set sizes and the weights with replacement.
void release_search_arrays(qrn_state *s) {
  qrn_matchsets &m = *s->group.matchsets;
  for (void *b : {static_cast<void *>(m.ctl_ps), static_cast<void *>(m.ctl_exact), static_cast<void *>(m.ctl_mah),
                  static_cast<void *>(m.ctl_inregion), static_cast<void *>(m.free_up), static_cast<void *>(m.free_down),
                  static_cast<void *>(m.set_parent)}) {
    release(s, b);
  }
  m.ctl_ps = m.ctl_exact = m.ctl_mah = nullptr;
  m.ctl_inregion = m.free_up = m.free_down = m.set_parent = nullptr;
}

// Rewrites each of the first n records of the file in its place, changed by update(i, view);
// false after the host's message.
template <typename Update>
bool rewrite_records(qrn_state *s, void *file, const qrn_recview &view, int32_t n, const Update &update) {
  qrn_recrewriter changed;
  if (qrn_recrewriter_open(s, &changed, file, view.length) != 0) return false;
  qvufreset(file, qvuf_rewind);
  for (int32_t i = 0; i < n; ++i) {
    qvufread(file, view.buffer, static_cast<int32_t>(view.length));
    update(i, view);
    qrn_recrewriter_put(&changed, view.buffer);
  }
  qrn_recrewriter_close(s, &changed);
  return true;
}

// Set ids, weights and the other side's size into every record; both sides of a set carry
// its number of treated units as their total weight. The control records are rewritten only
// for the plots that read them; the matched balance takes the controls' results from the
// arrays (qrn_control_result).
bool write_results(qrn_state *s) {
  const qrn_matchsets &m = *s->group.matchsets;
  const double missing = standard_missing();
  const bool treated =
      rewrite_records(s, s->work.uf[qrn_uf_treat], s->work.trtview, m.n_t, [&](int32_t i, const qrn_recview &t) {
        const int32_t id = m.trt_setid[i];
        *t.slot[qrn_trt_matchid] = id;
        *t.slot[qrn_trt_matchwgt] = *t.slot[qrn_trt_matchate] = missing;
        if (id != 0) {
          *t.slot[qrn_trt_matchwgt] = 1.0;
          *t.slot[qrn_trt_matchate] = double(m.set_nctl[id - 1]) / m.set_ntrt[id - 1] + 1.0;
          *t.slot[qrn_trt_ncontrols] = m.set_nctl[id - 1];
          *t.slot[qrn_trt_status] = 2.0;
        }
      });
  if (!treated) return false;
  if (s->group.splitcontrols != 0) {
    const bool controls =
        rewrite_records(s, s->work.uf[qrn_uf_cntl], s->work.cntlview, m.n_c, [&](int32_t k, const qrn_recview &c) {
          const qrn_control_match r = qrn_control_result(&s->match, &m, k);
          *c.slot[qrn_cntl_matchid] = r.id;
          *c.slot[qrn_cntl_matchwgt] = r.weight;
          *c.slot[qrn_cntl_matchwgt2] = r.weight_ate;
          if (r.id != 0) {
            *c.slot[qrn_cntl_ntreated] = r.ntreated;
            *c.slot[qrn_cntl_status] = 2.0;
          }
        });
    if (!controls) return false;
  }
  if (!greedy_sorted(s)) return true;
  // Back to the split's order (PS, then observation number), which each record's index keeps.
  if (qrn_arrange_by_index(s, s->work.uf[qrn_uf_treat], s->work.trtview, m.n_t, qrn_trt_index)) return true;
  s->group.matching = 0;
  return false;
}

}  // namespace

extern "C" {

int32_t qrn_match(qrn_state *s) {
  if (!allocate(s)) return report(s, qrn_match_nomem);
  load_controls(s);
  if (!order_treated(s)) return 1;
  const int32_t r = report(s, run_method(s));
  release_search_arrays(s);
  if (r != 0) return r;
  return write_results(s) ? 0 : 1;
}

}  // extern "C"
