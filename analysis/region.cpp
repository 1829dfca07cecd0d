/*
 * Derives the score bounds of a BY group's region from the control and treated ranges of the All
 * sample, then reads the group's QRNVOUT records twice. The first pass gathers counts, sums,
 * ranges and the largest weights; means are finished between the passes, because the second adds
 * squared deviations about them and stores the region flag in each record. Both passes copy a
 * record into the one view buffer, which the slot and block pointers address. The All sample's
 * ranges and the effective extensions in the group's scores must already be set, which
 * qrn_compute_scores does.
 */
#include "analysis/region.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "analysis/scores.h"
#include "analysis/toplist.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"
#include "host/missing.h"
#include "numeric/tolerance.h"
#include "state/blockread.h"
#include "state/codes.h"
#include "state/vecslots.h"

namespace {

// Raises the run's status to at least 112, so a more severe status set earlier is kept. The 1 it
// returns lets a caller report and leave in one statement.
int32_t stop(qrn_run *run, int32_t message) {
  qvmsg(kCat, message);
  run->status = zmax(run->status, 112);
  return 1;
}

bool weighted_kind(const qrn_weights *weights) {
  return weights->wgtcode == qrn_wgt_ate || weights->wgtcode == qrn_wgt_att;
}

// The weight of the record in the view under the weight kind; 1 without one.
double weight_of(const qrn_weights *weights, const qrn_recview &v) {
  // The slots point into the view's buffer, so the record must be copied there before this is
  // called.
  if (weights->wgtcode == qrn_wgt_ate) return weights->stabilize ? *v.slot[qrn_vout_atestab] : *v.slot[qrn_vout_atewgt];
  if (weights->wgtcode == qrn_wgt_att) return *v.slot[qrn_vout_attwgt];
  return 1.0;
}

// The region before clipping, on the scale of slot.
void bounds(const qrn_support *support, double mc, double Mc, double mt, double Mt, double *lo, double *hi) {
  // With controls spanning 0.1 to 0.7 and treated 0.3 to 0.9, common support gives 0.3 to 0.7, the
  // treated region 0.3 to 0.9, the control region 0.1 to 0.7 and the default 0.1 to 0.9. The ext
  // kinds share the bounds of their plain forms here; the caller widens them afterwards.
  switch (support->region) {
    case qrn_region_cs:
    case qrn_region_csext: *lo = std::fmax(mc, mt), *hi = std::fmin(Mc, Mt); break;
    case qrn_region_treated:
    case qrn_region_treatedext: *lo = mt, *hi = Mt; break;
    case 48:  // the control range
    case 49: *lo = mc, *hi = Mc; break;
    default:  // all observations, or a given PS range clipped below
      *lo = std::fmin(mc, mt), *hi = std::fmax(Mc, Mt);
      break;
  }
}

// Both tests are made, not one or the other: ranges start inverted at DBL_MAX and -DBL_MAX, so the
// first value has to set both ends.
void minmax(double value, double *lo, double *hi) {
  if (value < *lo) *lo = value;
  if (value > *hi) *hi = value;
}

// Sample standard deviation rule shared by both samples.
void set_sd(const qrn_balance *balance, qrn_sampblock &b, int32_t i) {
  // Stays missing unless the variances the rule needs are present. With variances 4 (treated) and
  // 2 (control) the result is 2 under the treated-only rule, otherwise the square root of 3, about
  // 1.73.
  b.sd[i] = standard_missing();
  if (is_missing(b.var_trt[i])) return;
  if (balance->stddevtreated) {
    b.sd[i] = std::sqrt(b.var_trt[i]);
  } else if (!is_missing(b.var_ctl[i])) {
    b.sd[i] = std::sqrt((b.var_trt[i] + b.var_ctl[i]) / 2.0);
  }
}

}  // namespace

extern "C" int32_t qrn_find_region(const qrn_support *support, const qrn_input *input, const qrn_balance *balance,
                                   qrn_work *work, qrn_weights *weights, qrn_statvec *statvec, qrn_group *group,
                                   qrn_run *run) {
  qrn_sampstats &ss = statvec->samp;
  qrn_sampblock &all = ss.sample[0], &reg = ss.sample[1], &wgt = ss.sample[3];
  qrn_groupscores &g = group->scores;
  const bool lps_scale = support->extscale == qrn_stat_lps;
  const int32_t slot = lps_scale ? qrn_vec_lps_slot(statvec) : qrn_vec_ps_slot(statvec);
  // Ranges are taken on the scale of the extension, so that the extension can be added to them in
  // its own units.
  const double mc = all.min_ctl[slot], Mc = all.max_ctl[slot], mt = all.min_trt[slot], Mt = all.max_trt[slot];
  // Disjoint ranges stop the group whatever region was asked for: controls at 0.1 to 0.3 and
  // treated at 0.5 to 0.9 give 0.5 > 0.3. Nothing is open yet, so these two exits have nothing to
  // close.
  if (std::fmax(mc, mt) > std::fmin(Mc, Mt)) return stop(run, msg_scores_not_overlapping);
  if (std::fmin(mc, mt) >= std::fmax(Mc, Mt) - 0.0001) return stop(run, msg_scores_range_too_narrow);

  double lo = 0.0, hi = 0.0;
  bounds(support, mc, Mc, mt, Mt, &lo, &hi);
  if (support->extend) {
    lo -= g.ext_lo_eff;
    hi += g.ext_hi_eff;
  }
  // The logistic function is increasing, so lower and upper stay in order. It comes after the
  // extension, which is in LPS units here, and before the clipping, which is in PS units.
  if (lps_scale) {
    lo = qrn_logistic(lo);
    hi = qrn_logistic(hi);
  }
  g.reg_lo = std::fmax(support->psmin, lo);
  g.reg_hi = std::fmin(support->psmax, hi);

  const int32_t nstat = statvec->veclen, ncov = statvec->nvec, ncls = balance->nclsdisp;
  const bool weighted = weighted_kind(weights);
  // The index test comes first because exclusion flags are consulted only for the first ncov
  // entries; the statistics after them are always used.
  const auto used = [&](int32_t i) { return i >= ncov || !group->stat_excl[i]; };
  for (int32_t i = 0; i < nstat; ++i) {
    reg.mean_ctl[i] = reg.mean_trt[i] = 0.0;
    reg.min_ctl[i] = reg.min_trt[i] = DBL_MAX;
    reg.max_ctl[i] = reg.max_trt[i] = -DBL_MAX;
    if (weighted) wgt.mean_ctl[i] = wgt.mean_trt[i] = 0.0;
  }
  for (int32_t c = 0; c < ncls; ++c) {
    reg.cls_p_ctl[c] = reg.cls_p_trt[c] = 0.0;
    if (weighted) wgt.cls_p_ctl[c] = wgt.cls_p_trt[c] = 0.0;
  }
  double *psr = ss.psr_region;
  // Laid out as control low, control high, treated low, treated high, so group t (0 or 1) owns
  // entries 2t and 2t + 1.
  psr[0] = psr[2] = DBL_MAX;
  psr[1] = psr[3] = -DBL_MAX;
  g.wgt_axis_lo = 0.0;
  g.wgt_max = 0.0;

  // Two passes over QRNVOUT, a block of records per host call: the first only reads; the
  // second puts each record back in its place with its region flag.
  void *vout = work->uf[qrn_uf_vout];
  const qrn_recview &v = work->voutview;
  qrn_recblocks scored;
  if (qrn_blockread_open(run, &scored, vout, v.length, group->nused) != 0) return 1;
  qrn_recblocks_rewind(&scored);
  const qrn_toplist &top = weights->toplist;
  double freqsum[2] = {0.0, 0.0}, wsum[2] = {0.0, 0.0};
  double *stats = reinterpret_cast<double *>(v.block[qrn_voutb_stats]);
  const double *ind = reinterpret_cast<const double *>(v.block[qrn_voutb_clsind]);
  // The tolerance keeps records that lie exactly on a bound: a bound that went through LPS and
  // back can differ from the stored PS in its last bits.
  const auto in_region = [&](double ps) { return g.reg_lo - ztiny <= ps && ps <= g.reg_hi + ztiny; };
  for (int32_t r = 0; r < group->nused; ++r) {
    std::memcpy(v.buffer, qrn_recblocks_next(&scored), v.length);
    const double e = weight_of(weights, v);
    const bool treated = *v.slot[qrn_vout_treat] > 0.5;
    // A weight that is missing or infinite stays out of the weighted sums.
    const bool usable = !is_missing(e);
    // Done before the region test, so the maximum and the top lists cover the group's records
    // outside the region too.
    if (weighted && usable) {
      g.wgt_max = std::fmax(g.wgt_max, e);
      const double *vals = treated ? top.top_val_trt : top.top_val_ctl;
      // The last kept value is the bar for entry, and a weight equal to it does not enter. Testing
      // top_n first avoids an index of -1 when no list is kept.
      if (top.top_n > 0 && e > vals[top.top_n - 1]) {
        qrn_top_list_insert(input, work, weights, treated ? 1 : 0, e);
      }
    }
    const double ps = *v.slot[qrn_vout_ps];
    if (in_region(ps)) {
      const int32_t t = treated ? 1 : 0;
      const double freq = *v.slot[qrn_vout_freq];
      freqsum[t] += freq;
      minmax(ps, &psr[2 * t], &psr[2 * t + 1]);
      const bool wuse = weighted && usable;
      const double ef = e * freq;
      // A record with an unusable weight still counts in the Region sample. With weight 2.5 and
      // frequency 2, a record adds 2 to freqsum and 5 to wsum.
      if (wuse) wsum[t] += ef;
      for (int32_t c = 0; c < ncls; ++c) {
        if (!group->clsbin[c]) continue;
        (treated ? reg.cls_p_trt : reg.cls_p_ctl)[c] += freq * ind[c];
        if (wuse) (treated ? wgt.cls_p_trt : wgt.cls_p_ctl)[c] += ef * ind[c];
      }
      for (int32_t i = 0; i < nstat; ++i) {
        if (!used(i)) continue;
        (treated ? reg.mean_trt : reg.mean_ctl)[i] += freq * stats[i];
        minmax(stats[i], &(treated ? reg.min_trt : reg.min_ctl)[i], &(treated ? reg.max_trt : reg.max_ctl)[i]);
        if (wuse) (treated ? wgt.mean_trt : wgt.mean_ctl)[i] += ef * stats[i];
      }
    }
  }

  // The 0.1 keeps truncation from losing a count when the sum falls just short of a whole number:
  // 4.9999999 becomes 5, not 4.
  g.reg_f_ctl = static_cast<int64_t>(0.1 + freqsum[0]);
  g.reg_f_trt = static_cast<int64_t>(0.1 + freqsum[1]);
  // Variances below divide by the count less one, so each group needs at least 2. When both are
  // short, the treated group's message is the one given.
  if (g.reg_f_trt < 2 || g.reg_f_ctl < 2) {
    qrn_blockread_close(run, &scored);
    return stop(run, g.reg_f_trt < 2 ? msg_region_too_few_treated : msg_region_too_few_controls);
  }

  for (int32_t c = 0; c < ncls && group->nclsbin > 0; ++c) {
    if (!group->clsbin[c]) continue;
    // Turns sums into shares in place, so it must run just once per sample. Shares of 0.2 and 0.5
    // give variances 0.16 and 0.25 and a pooled deviation of about 0.453; cls_sd is assigned only
    // if both variances exceed ztinyshare.
    const auto proportions = [&](qrn_sampblock &b, double nc, double nt) {
      const double pc = b.cls_p_ctl[c] /= nc, pt = b.cls_p_trt[c] /= nt;
      b.cls_var_ctl[c] = pc * (1.0 - pc);
      b.cls_var_trt[c] = pt * (1.0 - pt);
      if (b.cls_var_ctl[c] > ztinyshare && b.cls_var_trt[c] > ztinyshare) {
        b.cls_sd[c] = balance->stddevtreated ? std::sqrt(b.cls_var_trt[c])
                                             : std::sqrt((b.cls_var_ctl[c] + b.cls_var_trt[c]) / 2.0);
      }
    };
    proportions(reg, freqsum[0], freqsum[1]);
    if (weighted) proportions(wgt, wsum[0], wsum[1]);
  }

  reg.n_ctl = g.reg_n_ctl = freqsum[0];
  reg.n_trt = g.reg_n_trt = freqsum[1];
  if (weighted) {
    // The n fields of the Weighted sample are frequency counts, as in the Region sample; the sums
    // of weights go to the w fields.
    wgt.n_ctl = freqsum[0];
    wgt.n_trt = freqsum[1];
    wgt.w_ctl = g.reg_w_ctl = wsum[0];
    wgt.w_trt = g.reg_w_trt = wsum[1];
  }
  for (int32_t i = 0; i < nstat; ++i) {
    if (!used(i)) continue;
    reg.mean_ctl[i] /= freqsum[0];
    reg.mean_trt[i] /= freqsum[1];
    if (!weighted) continue;
    wgt.mean_ctl[i] /= wsum[0];
    wgt.mean_trt[i] /= wsum[1];
    // Weighting does not move a minimum or maximum, so the first pass kept ranges for the Region
    // sample alone.
    wgt.min_ctl[i] = reg.min_ctl[i], wgt.max_ctl[i] = reg.max_ctl[i];
    wgt.min_trt[i] = reg.min_trt[i], wgt.max_trt[i] = reg.max_trt[i];
  }

  // Sums of squares about the sample means, with each record's flag written into it.
  for (int32_t i = 0; i < nstat; ++i) {
    reg.var_ctl[i] = reg.var_trt[i] = 0.0;
    if (weighted) wgt.var_ctl[i] = wgt.var_trt[i] = 0.0;
  }
  // The rewriter puts a block back where it lay once its last record is put, before the next
  // block is read: both count blocks of the same records.
  qrn_recrewriter flagged;
  if (qrn_blockrewrite_open(run, &flagged, vout, v.length) != 0) {
    qrn_blockread_close(run, &scored);
    return 1;
  }
  // Reader and rewriter must both start at the first record, or records would be put back in the
  // wrong places.
  qrn_recblocks_rewind(&scored);
  for (int32_t r = 0; r < group->nused; ++r) {
    std::memcpy(v.buffer, qrn_recblocks_next(&scored), v.length);
    const double e = weight_of(weights, v);
    *v.slot[qrn_vout_status] = in_region(*v.slot[qrn_vout_ps]) ? 1.0 : 0.0;
    if (*v.slot[qrn_vout_status] >= 0.1) {
      const bool treated = *v.slot[qrn_vout_treat] > 0.5;
      const double freq = *v.slot[qrn_vout_freq];
      const bool wuse = weighted && !is_missing(e);
      for (int32_t i = 0; i < nstat; ++i) {
        if (!used(i)) continue;
        const double d = stats[i] - (treated ? reg.mean_trt : reg.mean_ctl)[i];
        (treated ? reg.var_trt : reg.var_ctl)[i] += freq * d * d;
        if (!wuse) continue;
        // Weighted deviations are taken about the weighted mean, not the Region mean used just
        // above.
        const double dw = stats[i] - (treated ? wgt.mean_trt : wgt.mean_ctl)[i];
        (treated ? wgt.var_trt : wgt.var_ctl)[i] += e * freq * dw * dw;
      }
    }
    // Records outside the region are put back too: skipping one would shift the later records and
    // break the block count shared with the reader.
    qrn_recrewriter_put(&flagged, v.buffer);
  }
  qrn_blockrewrite_close(run, &flagged);
  qrn_blockread_close(run, &scored);

  const double missing = standard_missing();
  for (int32_t i = 0; i < nstat; ++i) {
    if (!used(i)) continue;
    reg.var_ctl[i] /= freqsum[0] - 1.0;
    reg.var_trt[i] /= freqsum[1] - 1.0;
    set_sd(balance, reg, i);
    if (!weighted) continue;
    // The limit sits just above 1 so that the divisor cannot be zero or negative. A sum of squares
    // of 6 with weights summing to 4 gives 2; with a sum of weights of 1 or less the variance is
    // missing, and set_sd carries that into the deviation where it depends on it.
    constexpr double kOne = 1.0000000001110223;
    wgt.var_ctl[i] = wsum[0] > kOne ? wgt.var_ctl[i] / (wsum[0] - 1.0) : missing;
    wgt.var_trt[i] = wsum[1] > kOne ? wgt.var_trt[i] / (wsum[1] - 1.0) : missing;
    set_sd(balance, wgt, i);
  }
  return 0;
}
