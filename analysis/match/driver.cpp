// The matching of one BY group: the control arrays, the order of the treated units, the method
// of METHOD=, its report, and the match sets written into QRNTREAT and QRNCNTL.
#include <cstring>

#include "analysis/match/caliper_note.h"
#include "analysis/match/sets.h"
#include "analysis/matching.h"
#include "analysis/worksort.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"
#include "host/missing.h"
#include "state/blockread.h"

namespace {

constexpr int32_t kOrderObs = 130;  // the observation-number order of the treated file

void *block(qrn_run *run, int64_t count, int64_t size, bool &ok) {
  if (count <= 0) return nullptr;
  void *b = run->pool->alloc(run->pool, count * size, zpool_zero);
  if (b == nullptr) ok = false;
  return b;
}

void release(qrn_run *run, void *b) {
  if (b != nullptr) run->pool->free(run->pool, b, -1, 0);
}

void count_records(qrn_work *work, const qrn_group *group, int32_t *n_t, int32_t *n_c) {
  void *vout = work->uf[qrn_uf_vout];
  const qrn_recview &v = work->voutview;
  qvufreset(vout, qvuf_rewind);
  *n_t = *n_c = 0;
  for (int32_t r = 0; r < group->nused; ++r) {
    qrn_read_exact(vout, v.buffer, v.length);
    ++*(*v.slot[qrn_vout_treat] >= 0.5 ? n_t : n_c);
  }
}

// The record and its arrays; false when the pool has no room for them.
bool allocate(const qrn_matchopts *match, const qrn_model *model, const qrn_mahdist *mah, qrn_work *work,
              qrn_group *group, qrn_run *run) {
  bool ok = true;
  // The record lives as long as the run; MatchInfo reads its totals after the arrays went.
  if (group->matchsets == nullptr)
    group->matchsets = static_cast<qrn_matchsets *>(block(run, 1, sizeof(qrn_matchsets), ok));
  qrn_matchsets *m = group->matchsets;
  if (m == nullptr) return false;
  *m = qrn_matchsets{};
  count_records(work, group, &m->n_t, &m->n_c);
  m->n_e = model->nexact;
  const int64_t nsets = (m->n_t < m->n_c ? m->n_t : m->n_c) + 1;
  m->ctl_ps = static_cast<double *>(block(run, m->n_c, sizeof(double), ok));
  m->ctl_exact = static_cast<double *>(block(run, int64_t{m->n_c} * m->n_e, sizeof(double), ok));
  m->m = match->stat == qrn_stat_mah ? mah->dims : 0;
  m->ctl_mah = static_cast<double *>(block(run, int64_t{m->n_c} * m->m, sizeof(double), ok));
  m->trt_setid = static_cast<int32_t *>(block(run, m->n_t, sizeof(int32_t), ok));
  m->ctl_setid = static_cast<int32_t *>(block(run, m->n_c, sizeof(int32_t), ok));
  m->set_ntrt = static_cast<int32_t *>(block(run, nsets, sizeof(int32_t), ok));
  m->set_nctl = static_cast<int32_t *>(block(run, nsets, sizeof(int32_t), ok));
  // Only REPLACE with K above 1 weighs its controls by the picks.
  if (match->replacek) m->ctl_repwgt = static_cast<double *>(block(run, m->n_c, sizeof(double), ok));
  // Only the optimal methods leave out controls outside the region by these flags.
  if (match->method == qrn_method_optimal)
    m->ctl_inregion = static_cast<int32_t *>(block(run, m->n_c, sizeof(int32_t), ok));
  m->pick_list = match->replacebuf;
  if (match->replace) m->set_parent = static_cast<int32_t *>(block(run, nsets, sizeof(int32_t), ok));
  if (!match->replace && match->method != qrn_method_optimal) {
    m->free_up = static_cast<int32_t *>(block(run, int64_t{m->n_c} + 2, sizeof(int32_t), ok));
    m->free_down = static_cast<int32_t *>(block(run, int64_t{m->n_c} + 2, sizeof(int32_t), ok));
    for (int32_t k = -1; ok && k <= m->n_c; ++k) m->free_up[k + 1] = m->free_down[k + 1] = k;
  }
  return ok;
}

void load_controls(const qrn_mahdist *mah, qrn_work *work, qrn_group *group) {
  qrn_matchsets &m = *group->matchsets;
  void *vout = work->uf[qrn_uf_vout];
  const qrn_recview &v = work->voutview;
  qvufreset(vout, qvuf_rewind);
  int32_t k = 0;
  for (int32_t r = 0; r < group->nused && k < m.n_c; ++r) {
    qrn_read_exact(vout, v.buffer, v.length);
    if (*v.slot[qrn_vout_treat] >= 0.5) continue;
    m.ctl_ps[k] = *v.slot[qrn_vout_ps];
    if (m.ctl_inregion != nullptr) m.ctl_inregion[k] = *v.slot[qrn_vout_status] >= 0.5 ? 1 : 0;
    if (m.n_e > 0) std::memcpy(m.ctl_exact + int64_t{k} * m.n_e, v.block[qrn_voutb_exact], 8 * size_t(m.n_e));
    if (m.m > 0) {
      double *row = m.ctl_mah + int64_t{k} * m.m;
      if (mah->nvars > 0) std::memcpy(row, v.block[qrn_voutb_stats], 8 * size_t(mah->nvars));
      if (mah->ps_on) row[mah->ps] = *v.slot[qrn_vout_ps];
      if (mah->lps_on) row[mah->lps] = *v.slot[qrn_vout_lps];
    }
    ++k;
  }
}

// Sorts QRNTREAT on the keys; false after the host's message, with matching off.
bool sort_treated(qrn_work *work, qrn_group *group, qrn_run *run, const qrn_sortkey *keys, int32_t nkeys) {
  if (qrn_sort_in_place(run, work->uf[qrn_uf_treat], work->trtview, group->matchsets->n_t, keys, nkeys)) return true;
  group->matching = 0;
  return false;
}

bool greedy_sorted(const qrn_matchopts *match, const qrn_streams *streams) {
  return match->method == qrn_method_greedy && streams->order != qrn_order_asc;
}

bool order_treated(const qrn_matchopts *match, const qrn_streams *streams, qrn_work *work, qrn_group *group,
                   qrn_run *run) {
  if (!greedy_sorted(match, streams)) return true;
  qrn_sortkey k{qrn_trt_obs, zsortfld_ascending};
  if (streams->order == qrn_order_desc) k = {qrn_trt_ps, zsortfld_descending};
  if (streams->order == qrn_order_random) k = {qrn_trt_randkey, zsortfld_ascending};
  if (streams->order == kOrderObs) k = {qrn_trt_obs, zsortfld_ascending};
  return sort_treated(work, group, run, &k, 1);
}

int32_t run_method(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                   qrn_mahdist *mah, qrn_run *run) {
  if (match->method == qrn_method_optimal)
    return match->optform == qrn_opt_fixed ? qrn_match_optimal(match, streams, group, work, mah, run)
                                           : qrn_match_flow(match, streams, group, work, mah, run);
  return match->replacek ? qrn_match_replace(match, streams, group, work, mah)
                         : qrn_match_greedy(match, streams, group, work, mah);
}

// How many treated units of the support region the method left without a set.
void note_unmatched(const qrn_statvec *statvec, const qrn_group *group) {
  const qrn_matchsets &m = *group->matchsets;
  int32_t matched = 0;
  for (int32_t i = 0; i < m.n_t; ++i) matched += m.trt_setid[i] != 0 ? 1 : 0;
  const auto region = static_cast<int32_t>(statvec->samp.sample[1].n_trt);
  qvmsg(kCat, msg_treated_unmatched_count, region - matched, region);
}

int32_t report(const qrn_matchopts *match, const qrn_streams *streams, const qrn_statvec *statvec, qrn_work *work,
               qrn_group *group, qrn_run *run, int32_t r) {
  switch (r) {
    case qrn_match_done: return 0;
    case qrn_match_short: {
      // K as the method matched it: OPTIMAL lowers a K above the region's controls to them.
      const int32_t k = group->matchsets->k_used > 0 ? group->matchsets->k_used : match->kcontrols;
      if (k <= 1) {
        qvmsg(kCat, msg_treated_unmatched);
        note_unmatched(statvec, group);
      } else {
        qvmsg(kCat, msg_treated_fewer_controls, k);
      }
      run->status = zmax(run->status, 4);
      return 0;
    }
    case qrn_match_nomem: qvmsg(kCat, msg_match_out_of_memory); break;
    case qrn_match_none:
      qvmsg(kCat, msg_match_no_sets);
      qrn_note_caliper_miss(match, streams, group, work);
      break;
    case qrn_match_refused: break;  // its message is written, and the step fails for want of memory
    case qrn_match_solver:
      qvmsg(kCat, match->optform == qrn_opt_varratio ? msg_varratio_failed
                  : match->optform == qrn_opt_full   ? msg_full_failed
                                                     : msg_optimal_failed);
      break;
    default: break;
  }
  group->matching = 0;
  return r;
}

// What only the methods read goes once they are done: the results and the balance read the set
// ids, the set sizes and the weights with replacement.
void release_search_arrays(qrn_group *group, qrn_run *run) {
  qrn_matchsets &m = *group->matchsets;
  for (void *b : {static_cast<void *>(m.ctl_ps), static_cast<void *>(m.ctl_exact), static_cast<void *>(m.ctl_mah),
                  static_cast<void *>(m.ctl_inregion), static_cast<void *>(m.free_up), static_cast<void *>(m.free_down),
                  static_cast<void *>(m.set_parent)}) {
    release(run, b);
  }
  m.ctl_ps = m.ctl_exact = m.ctl_mah = nullptr;
  m.ctl_inregion = m.free_up = m.free_down = m.set_parent = nullptr;
}

// Rewrites each of the first n records of the file in its place, changed by update(i, view);
// false after the host's message.
template <typename Update>
bool rewrite_records(qrn_run *run, void *file, const qrn_recview &view, int32_t n, const Update &update) {
  qrn_recrewriter changed;
  if (qrn_blockrewrite_open(run, &changed, file, view.length) != 0) return false;
  qvufreset(file, qvuf_rewind);
  for (int32_t i = 0; i < n; ++i) {
    qrn_read_exact(file, view.buffer, view.length);
    update(i, view);
    qrn_recrewriter_put(&changed, view.buffer);
  }
  qrn_blockrewrite_close(run, &changed);
  return true;
}

// Set ids, weights and the other side's size into every record; both sides of a set carry
// its number of treated units as their total weight. The control records are rewritten only
// for the plots that read them; the matched balance takes the controls' results from the
// arrays (qrn_control_result).
bool write_results(const qrn_matchopts *match, const qrn_streams *streams, qrn_work *work, qrn_group *group,
                   qrn_run *run) {
  const qrn_matchsets &m = *group->matchsets;
  const double missing = standard_missing();
  const bool treated =
      rewrite_records(run, work->uf[qrn_uf_treat], work->trtview, m.n_t, [&](int32_t i, const qrn_recview &t) {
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
  if (group->splitcontrols != 0) {
    const bool controls =
        rewrite_records(run, work->uf[qrn_uf_cntl], work->cntlview, m.n_c, [&](int32_t k, const qrn_recview &c) {
          const qrn_control_match r = qrn_control_result(match, &m, k);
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
  if (!greedy_sorted(match, streams)) return true;
  // Back to the split's order (PS, then observation number), which each record's index keeps.
  if (qrn_arrange_by_index(run, work->uf[qrn_uf_treat], work->trtview, m.n_t, qrn_trt_index)) return true;
  group->matching = 0;
  return false;
}

}  // namespace

extern "C" {

int32_t qrn_match(const qrn_matchopts *match, const qrn_streams *streams, const qrn_model *model,
                  const qrn_statvec *statvec, qrn_mahdist *mah, qrn_work *work, qrn_group *group, qrn_run *run) {
  if (!allocate(match, model, mah, work, group, run))
    return report(match, streams, statvec, work, group, run, qrn_match_nomem);
  load_controls(mah, work, group);
  if (!order_treated(match, streams, work, group, run)) return 1;
  const int32_t r =
      report(match, streams, statvec, work, group, run, run_method(match, streams, group, work, mah, run));
  release_search_arrays(group, run);
  if (r != 0) return r;
  return write_results(match, streams, work, group, run) ? 0 : 1;
}

}  // extern "C"
