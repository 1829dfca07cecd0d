// The matched sample of a BY group: the matching result carried from the treated work file and
// the controls' matching arrays back into QRNVOUT, the statistics of the matched units, and
// with a matched weight kind the same weighted by it (the Weighted sample).
#include <cfloat>
#include <cmath>

#include "analysis/matchbal.h"

#include "analysis/assessed.h"
#include "analysis/controlmatch.h"
#include "analysis/scoresort.h"
#include "analysis/toplist.h"
#include "base/services.h"
#include "host/files.h"
#include "host/missing.h"
#include "numeric/tolerance.h"
#include "state/blockread.h"
#include "state/codes.h"

namespace {

bool read(void *file, const qrn_recview &v) { return qvufread(file, v.buffer, static_cast<int32_t>(v.length)) == 0; }

// A group with no matched units, or a weight sum of 0, yields a missing value instead of a
// division by zero.
double ratio(double sum, double n) { return n > 0.0 ? sum / n : standard_missing(); }

// The matching result of the record in the QRNVOUT view, a treated unit's from its work record
// and control k's from the matching arrays; gives the unit's set size on the other side.
double carry_result(const qrn_matchopts *match, const qrn_group *group, const qrn_work *work, bool treated, int32_t k) {
  const qrn_recview &v = work->voutview;
  if (treated) {
    const qrn_recview &t = work->trtview;
    // Reads QRNTREAT sequentially: each treated QRNVOUT record takes the next work record, so both
    // files must hold the treated units in the same order and the caller must rewind this one
    // first.
    read(work->uf[qrn_uf_treat], t);
    *v.slot[qrn_vout_matchid] = *t.slot[qrn_trt_matchid];
    *v.slot[qrn_vout_status] = *t.slot[qrn_trt_status];
    *v.slot[qrn_vout_matchwgt] = *t.slot[qrn_trt_matchwgt];
    *v.slot[qrn_vout_matchate] = *t.slot[qrn_trt_matchate];
    return *t.slot[qrn_trt_ncontrols];
  }
  // Controls need no file read, because k, the control's position among QRNVOUT's control records,
  // indexes the matching arrays directly.
  const qrn_control_match r = qrn_control_result(match, group->matchsets, k);
  *v.slot[qrn_vout_matchid] = r.id;
  // An unmatched control keeps the status it already had; its id of 0 is turned into a missing
  // value by the caller.
  if (r.id != 0) *v.slot[qrn_vout_status] = 2.0;
  *v.slot[qrn_vout_matchwgt] = r.weight;
  *v.slot[qrn_vout_matchate] = r.weight_ate;
  return r.ntreated;
}

// The MatchMostObs offer of a unit: its set's size on the other side.
void offer(const qrn_input *input, const qrn_matchopts *match, const qrn_work *work, qrn_weights *weights, bool treated,
           double value) {
  const qrn_toplist &top = weights->toplist;
  if (weights->nmatchmost <= 0 || top.top_n <= 0) return;
  if (treated && match->method == qrn_method_replace) return;
  if (!treated && match->optform == qrn_opt_varratio) return;
  const double *vals = treated ? top.top_val_trt : top.top_val_ctl;
  // The value must beat the last kept entry, so a tie does not displace it: with a last entry of
  // 2, another 2 is passed over and a 3 is inserted.
  if (!is_missing(value) && value > vals[top.top_n - 1]) {
    qrn_top_list_insert(input, work, weights, treated ? 1 : 0, value);
  }
}

}  // namespace

// Works in two passes over QRNVOUT. The first fills in each record's match results and adds up
// sums, ranges and class shares; the second reads the rewritten records and sums squares about the
// means, which are known only once the first has ended.
extern "C" int32_t qrn_matched_balance(const qrn_input *input, const qrn_matchopts *match, const qrn_balance *balance,
                                       const qrn_graphs *graphs, const qrn_group *group, qrn_weights *weights,
                                       qrn_work *work, qrn_statvec *statvec, qrn_run *run) {
  qrn_sampstats &ss = statvec->samp;
  qrn_sampblock &m = ss.sample[2], &w = ss.sample[3];
  const bool weighted = weights->wgtcode == qrn_wgt_match || weights->wgtcode == qrn_wgt_matchate;
  const int32_t nstat = statvec->veclen, ncov = statvec->nvec, ncls = balance->nclsdisp;
  // Entries from ncov on have no exclusion flag, so the index test has to come before stat_excl is
  // read.
  const auto used = [&](int32_t j) { return j >= ncov || !group->stat_excl[j]; };
  const bool has_cls = group->clsbin != nullptr && group->nclsbin > 0;
  const double missing = standard_missing();

  double n[2] = {0, 0}, wn[2] = {0, 0};  // control, treated
  // These point straight into the result blocks: the mean arrays hold running sums until they are
  // divided in place, and the variance arrays hold sums of squares until the end.
  double *sum[2] = {m.mean_ctl, m.mean_trt}, *wsum[2] = {w.mean_ctl, w.mean_trt};
  double *ss2[2] = {m.var_ctl, m.var_trt}, *wss2[2] = {w.var_ctl, w.var_trt};
  double *lo[2] = {m.min_ctl, m.min_trt}, *hi[2] = {m.max_ctl, m.max_trt};
  double *p[2] = {m.cls_p_ctl, m.cls_p_trt}, *wp[2] = {w.cls_p_ctl, w.cls_p_trt};
  for (int32_t j = 0; j < nstat; ++j) {
    for (int32_t k = 0; k < 2; ++k) {
      sum[k][j] = ss2[k][j] = 0.0;
      lo[k][j] = DBL_MAX;
      hi[k][j] = -DBL_MAX;
      if (weighted) wsum[k][j] = wss2[k][j] = 0.0;
    }
  }
  for (int32_t c = 0; c < ncls; ++c) {
    for (int32_t k = 0; k < 2; ++k) {
      p[k][c] = 0.0;
      if (weighted) wp[k][c] = 0.0;
    }
  }
  // Score ranges in the order control minimum, control maximum, treated minimum, treated maximum,
  // which is why the loop indexes them by 2 * k.
  double *psr = ss.psr_matched;
  psr[0] = psr[2] = DBL_MAX;
  psr[1] = psr[3] = -DBL_MAX;

  // Each QRNVOUT record goes back over its place with its match results.
  void *vout = work->uf[qrn_uf_vout];
  const qrn_recview &v = work->voutview;
  qrn_recrewriter carried;
  if (qrn_blockrewrite_open(run, &carried, vout, v.length) != 0) return 1;
  qvufreset(vout, qvuf_rewind);
  qvufreset(work->uf[qrn_uf_treat], qvuf_rewind);
  // QRNTREAT is read for the last time here unless plots read it.
  const bool split_last = !qrn_split_read(balance, graphs, group, 1);

  // Both pointers look into the view's record, so every read refreshes what they show.
  const double *x = reinterpret_cast<const double *>(v.block[qrn_voutb_stats]);
  const double *ind = reinterpret_cast<const double *>(v.block[qrn_voutb_clsind]);
  // Valid only once the match results are in the record: after carry_result in the first pass,
  // straight from the file in the second.
  const auto unit_weight = [&]() {
    return weights->wgtcode == qrn_wgt_matchate ? *v.slot[qrn_vout_matchate] : *v.slot[qrn_vout_matchwgt];
  };
  int32_t done[2] = {0, 0};  // control and treated records read
  for (int32_t r = 0; r < group->nused; ++r) {
    if (!read(vout, v)) break;
    const bool treated = *v.slot[qrn_vout_treat] > 0.5;
    const int32_t k = treated ? 1 : 0;
    // Has to come before carry_result reads the treated record; done[k] is still that record's
    // zero-based position here.
    if (split_last && treated) qrn_last_read_at(work->uf[qrn_uf_treat], done[k], work->trtview.length);
    // The count is passed before it is raised, so the third control record gets k = 2.
    offer(input, match, work, weights, treated, carry_result(match, group, work, treated, done[k]++));
    // Status is stored as a double and 2 marks a matched unit; 1.5 separates it from the lower
    // codes.
    if (*v.slot[qrn_vout_status] > 1.5) {
      const double f = *v.slot[qrn_vout_freq];
      // A unit with weight 0.5 and frequency 2 adds 2 to n but 1 to wn.
      const double wf = weighted ? unit_weight() * f : f;
      n[k] += f;
      wn[k] += wf;
      for (int32_t j = 0; j < nstat; ++j) {
        if (!used(j)) continue;
        sum[k][j] += f * x[j];
        if (weighted) wsum[k][j] += wf * x[j];
        lo[k][j] = std::fmin(lo[k][j], x[j]);
        hi[k][j] = std::fmax(hi[k][j], x[j]);
      }
      const double ps = *v.slot[qrn_vout_ps];
      psr[2 * k] = std::fmin(psr[2 * k], ps);
      psr[2 * k + 1] = std::fmax(psr[2 * k + 1], ps);
      for (int32_t c = 0; c < ncls && has_cls; ++c) {
        if (!group->clsbin[c]) continue;
        p[k][c] += f * ind[c];
        if (weighted) wp[k][c] += wf * ind[c];
      }
    }
    const double id = *v.slot[qrn_vout_matchid];
    // Set ids count from 1, so anything below 0.1 is the 0 of an unmatched unit. This follows
    // carry_result, which writes that 0.
    if (!is_missing(id) && id < 0.1) *v.slot[qrn_vout_matchid] = missing;  // unmatched
    qrn_recrewriter_put(&carried, v.buffer);
  }
  // The rewrite must be finished before the second pass rewinds the same file and relies on the
  // carried status and weights.
  qrn_blockrewrite_close(run, &carried);
  if (split_last) qvufreset(work->uf[qrn_uf_treat], qvuf_empty);

  // Indicator shares and their SDs.
  for (int32_t c = 0; c < ncls && has_cls; ++c) {
    if (!group->clsbin[c]) continue;
    const auto shares = [&](qrn_sampblock &b, double *const *sums, const double *counts) {
      double *share[2] = {b.cls_p_ctl, b.cls_p_trt}, *var[2] = {b.cls_var_ctl, b.cls_var_trt};
      for (int32_t k = 0; k < 2; ++k) {
        share[k][c] = ratio(sums[k][c], counts[k]);
        // Variance of a 0/1 indicator: a share of 0.25 gives 0.1875.
        var[k][c] = is_missing(share[k][c]) ? missing : share[k][c] * (1.0 - share[k][c]);
      }
      b.cls_sd[c] = missing;
      const double vt = b.cls_var_trt[c], vc = b.cls_var_ctl[c];
      // A share at or very near 0 or 1 in either group leaves almost no variance, and the SD then
      // stays missing.
      if (!is_missing(vt) && !is_missing(vc) && vt > ztinyshare && vc > ztinyshare) {
        b.cls_sd[c] = qrn_group_sd(balance, vt, vc);
      }
    };
    shares(m, p, n);
    if (weighted) shares(w, wp, wn);
  }

  // Means, then the sums of squares about them in a second pass.
  for (int32_t j = 0; j < nstat; ++j) {
    if (!used(j)) continue;
    for (int32_t k = 0; k < 2; ++k) {
      // From here on sum and wsum hold means, as the second pass expects.
      sum[k][j] = ratio(sum[k][j], n[k]);
      if (weighted) wsum[k][j] = ratio(wsum[k][j], wn[k]);
    }
  }
  qvufreset(vout, qvuf_rewind);
  for (int32_t r = 0; r < group->nused && read(vout, v); ++r) {
    if (*v.slot[qrn_vout_status] < 1.5) continue;
    const int32_t k = *v.slot[qrn_vout_treat] > 0.5 ? 1 : 0;
    const double f = *v.slot[qrn_vout_freq];
    const double wf = weighted ? unit_weight() * f : f;
    for (int32_t j = 0; j < nstat; ++j) {
      if (!used(j)) continue;
      const double d = x[j] - sum[k][j];
      ss2[k][j] += f * d * d;
      if (!weighted) continue;
      const double dw = x[j] - wsum[k][j];
      wss2[k][j] += wf * dw * dw;
    }
  }
  for (int32_t j = 0; j < nstat; ++j) {
    if (!used(j)) continue;
    for (int32_t k = 0; k < 2; ++k) {
      // Frequencies act as counts: values 1 and 3, once each, have mean 2 and squares summing to
      // 2, so the variance is 2 / (2 - 1) = 2. A total of 1 or less gives missing.
      ss2[k][j] = n[k] > 1.0 ? ss2[k][j] / (n[k] - 1.0) : missing;
      if (weighted) wss2[k][j] = wn[k] > 1.0 ? wss2[k][j] / (wn[k] - 1.0) : missing;
    }
    // Needs both groups' variances, so it waits until the loop over k has finished.
    m.sd[j] = qrn_group_sd(balance, m.var_trt[j], m.var_ctl[j]);
    if (!weighted) continue;
    w.sd[j] = qrn_group_sd(balance, w.var_trt[j], w.var_ctl[j]);
    // Weighting does not move the extremes, so the ranges are copied from the matched sample.
    w.min_ctl[j] = m.min_ctl[j], w.max_ctl[j] = m.max_ctl[j];
    w.min_trt[j] = m.min_trt[j], w.max_trt[j] = m.max_trt[j];
  }
  m.n_ctl = n[0], m.n_trt = n[1];
  if (weighted) {
    // The Weighted sample keeps the frequency counts as its n; the sums of weights go into
    // separate fields.
    w.n_ctl = n[0], w.n_trt = n[1];
    w.w_ctl = wn[0], w.w_trt = wn[1];
  }
  return 0;
}
