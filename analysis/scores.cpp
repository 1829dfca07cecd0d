/*
 * Scores a BY group from its QRNLREG records and completes the All sample's statistics. The first
 * pass writes QRNVOUT and collects sums, on a team or record by record; shares and means are then
 * finished, and a second pass over QRNVOUT gives the variances. The deviations of PS and LPS
 * finally set the caliper and the region extension in the group's scores. The order matters: group
 * shares come before the records whose stabilized weights use them, and the writer is flushed
 * before QRNVOUT is read back.
 */
#include "analysis/scores.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "analysis/data_notes.h"
#include "analysis/fit_separation.h"
#include "analysis/lregview.h"
#include "analysis/score_records.h"
#include "analysis/scores_team.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "base/team.h"
#include "base/text.h"
#include "host/files.h"
#include "host/missing.h"
#include "numeric/expow.h"
#include "numeric/kernels.h"
#include "numeric/sparse.h"
#include "numeric/tolerance.h"
#include "state/blockread.h"
#include "state/codes.h"
#include "state/inputvars.h"
#include "state/vecslots.h"

namespace {

// A positive number to five significant digits: enough for a header to say what a column was
// divided by, where all seventeen would crowd it.
double five_digits(double v) {
  // A negative value would keep the first loop below running forever; zero, missing and infinite
  // values have no digits to round.
  if (!(v > 0) || !std::isfinite(v)) return v;
  double up = 1.0, down = 1.0;  // whole powers of ten, so that the scaling adds no error
  while (v * up < 1e4) up *= 10.0;
  while (v / down >= 1e5) down *= 10.0;
  // 2.3456789 is scaled by 10000 to 23456.789, rounded to 23457 and returned as 2.3457. 1234567 is
  // divided by 100, rounded to 12346 and returned as 1234600.
  return up > 1.0 ? std::floor(v * up + 0.5) / up : std::floor(v / down + 0.5) * down;
}

// The header of a scaled-weight column, with the unit its weights were divided by.
void scale_text(double value, char *text, int16_t *len) {
  // The blank fill lets the length be found by trimming trailing blanks.
  std::memset(text, ' ', 256);
  qvmsgfmt(text, 256, kCat, txt_scaled_weight, five_digits(value));
  *len = static_cast<int16_t>(zlenblank(text, 256));
}

// The shares, the weight reference levels and the units of the scaled weights.
void weight_units(const qrn_graphs *graphs, const qrn_weights *weights, qrn_group *group) {
  qrn_groupscores &g = group->scores;
  const double ftrt = static_cast<double>(group->ftrt), fctl = static_cast<double>(group->fctl);
  // With 40 treated and 60 controls the shares are 0.4 and 0.6, the figures used in the branches
  // below.
  g.p_trt = ftrt / (fctl + ftrt);
  g.p_ctl = 1.0 - g.p_trt;
  g.wref_mult_eff = is_missing(graphs->wgtcloudref) ? 10.0 : graphs->wgtcloudref;
  // The control unit is the ATT weight a control would have at a PS equal to the treated share:
  // 0.4 / 0.6, about 0.667, with a reference level of 6.67 at the default multiplier. Treated ATT
  // weights are 1, so they need no scaling.
  if (weights->wgtcode == qrn_wgt_att) {
    g.wref_ctl = g.wref_mult_eff * g.p_trt / g.p_ctl;
    g.wscale_trt = 1.0;
    g.wscale_ctl = g.p_trt / g.p_ctl;
  } else if (weights->wgtcode == qrn_wgt_ate && weights->stabilize) {
    // Stabilized weights already carry the share in their numerator. This case must be tested
    // before the plain ATE one, which would also match it.
    g.wscale_trt = g.wscale_ctl = 1.0;
  } else if (weights->wgtcode == qrn_wgt_ate) {
    g.wref_trt = g.wref_mult_eff / g.p_trt;
    g.wref_ctl = g.wref_mult_eff / g.p_ctl;
    // The units are the ATE weights at a PS equal to the treated share: 2.5 for treated and about
    // 1.667 for controls, with reference levels 25 and 16.67 at the default multiplier.
    g.wscale_trt = 1.0 / g.p_trt;
    g.wscale_ctl = 1.0 / g.p_ctl;
  }
  scale_text(g.wscale_trt, g.lbl_wscale_trt, &g.wscale_trt_len);
  scale_text(g.wscale_ctl, g.lbl_wscale_ctl, &g.wscale_ctl_len);
}

// "3 (1.2)": an observation's number and its PS= value.
void add_observation(qrn_itemlist *list, double obs, double value) {
  // The number may end at 30 and the value at 70, which leaves room in the 80 characters for the
  // blank and the parentheses.
  char item[80];
  char *end = std::to_chars(item, item + 30, obs).ptr;
  *end++ = ' ';
  *end++ = '(';
  end = std::to_chars(end, item + 70, value).ptr;
  *end++ = ')';
  qrn_list_add(list, item, static_cast<int32_t>(end - item));
}

// After the error about the record in the view: the PS= variable and the observations whose
// values are outside (0, 1), that one and those of the `left` records still to be read.
void note_scores_outside(const qrn_input *input, const qrn_model *model, const qrn_work *work, qrn_recblocks *records,
                         int32_t left) {
  const qrn_recview &v = work->lregview;
  qrn_itemlist list{};
  add_observation(&list, *v.slot[qrn_lreg_obs], *v.slot[qrn_lreg_psvalue]);
  // Goes on from the caller's reader, which must stand just past the failing record. The view is
  // overwritten and the remaining records are consumed, so scoring cannot resume afterwards.
  for (int32_t r = 0; r < left; ++r) {
    std::memcpy(v.buffer, qrn_recblocks_next(records), v.length);
    if (qrn_score_outside(*v.slot[qrn_lreg_psvalue]))
      add_observation(&list, *v.slot[qrn_lreg_obs], *v.slot[qrn_lreg_psvalue]);
  }
  const int32_t len = qrn_list_end(&list);
  int32_t namelen = 0;
  const char *name = qrn_input_varname(input, model->pslist[0], &namelen);
  qvmsg(kCat, msg_score_outside_observations, namelen, name, list.count, len, list.text);
}

// Shared by the PS= error exit and the normal end, so the same three buffers are given back on
// both paths.
void release_blocks(qrn_run *run, qrn_recblocks *lregin, qrn_recwriter *voutout, qrn_recblocks *voutin) {
  qrn_blockread_close(run, lregin);
  qrn_blockwrite_close(run, voutout);
  qrn_blockread_close(run, voutin);
}

}  // namespace

extern "C" {

double qrn_logistic(double lps) {
  // The exponent is never positive in either branch, so a large score cannot overflow the
  // exponential. An LPS of 2 gives about 0.881 and -2 about 0.119; 0 takes the second branch and
  // gives 0.5.
  if (lps > 0) return 1.0 / (zexpchk(-lps) + 1.0);
  const double e = zexpchk(lps);
  return e / (1.0 + e);
}

// Returns 1 when a block buffer cannot be opened or a PS= value lies outside the accepted range,
// and 0 once the All sample and the derived scales are complete. The group's counts, exclusions
// and, for fitted scores, estimates must be in place.
int32_t qrn_compute_scores(const qrn_input *input, const qrn_model *model, const qrn_matchopts *match,
                           const qrn_support *support, const qrn_balance *balance, const qrn_weights *weights,
                           const qrn_graphs *graphs, qrn_work *work, qrn_statvec *statvec, qrn_group *group,
                           qrn_run *run) {
  void *lreg = work->uf[qrn_uf_lreg], *vout = work->uf[qrn_uf_vout];
  qvufreset(vout, qvuf_empty);
  // The records go through blocks, one host call per block.
  qrn_recblocks lregin, voutin;
  qrn_recwriter voutout;
  if (qrn_blockread_open(run, &lregin, lreg, work->lregview.length, group->nused) != 0 ||
      qrn_blockwrite_open(run, &voutout, vout, work->voutview.length) != 0 ||
      qrn_blockread_open(run, &voutin, vout, work->voutview.length, group->nused) != 0) {
    return 1;
  }
  qrn_recblocks_rewind(&lregin);
  lregin.last = 1;  // QRNLREG's last read: its memory goes back as it goes, and it is emptied after
  qrn_sampstats &ss = statvec->samp;
  qrn_sampblock &all = ss.sample[0];
  const int32_t nstat = statvec->veclen, ncov = statvec->nvec, ncls = balance->nclsdisp;
  const int32_t ips = qrn_vec_ps_slot(statvec), ilps = qrn_vec_lps_slot(statvec);
  for (int32_t c = 0; c < ncls; ++c) all.cls_p_ctl[c] = all.cls_p_trt[c] = 0.0;
  for (int32_t i = 0; i < nstat; ++i) {
    all.mean_ctl[i] = all.mean_trt[i] = 0.0;
    // Inverted limits let the first value of each group set both ends of its range.
    all.min_ctl[i] = all.min_trt[i] = DBL_MAX;
    all.max_ctl[i] = all.max_trt[i] = -DBL_MAX;
  }
  double *psr = ss.psr_all;
  psr[0] = psr[2] = DBL_MAX;
  psr[1] = psr[3] = -DBL_MAX;
  // Must precede the records: qrn_score_record reads the shares for the stabilized weight.
  weight_units(graphs, weights, group);

  qrn_scoremaker maker{};
  qrn_score_maker(input, model, balance, weights, statvec, work, group, &maker);
  qrn_scoresums sums{};
  qrn_score_sums(model, balance, statvec, group, &sums);
  const qrn_recview &in = work->lregview;
  const qrn_recview &out = work->voutview;
  const double missing = standard_missing();
  // On a team where the group is large enough, else record by record: the same records and
  // sums either way.
  const int32_t members = qrn_scores_members(zteamallowed(), group->nused);
  // A result of 0 means the team did not take the work, and the loop below does it instead.
  if (qrn_scores_team(&maker, &sums, work, group, run, members) == 0) {
    for (int32_t r = 0; r < group->nused; ++r) {
      std::memcpy(in.buffer, qrn_recblocks_next(&lregin), in.length);
      if (qrn_score_record(&maker, work, in.buffer, out.buffer) == 0) {
        // Only PS= values get here, since scores computed from an LPS are not refused. The value
        // itself tells which end it passed.
        const double d = *in.slot[qrn_lreg_psvalue];
        qvmsg(kCat, d <= ztiny ? msg_score_too_low : msg_score_too_high, d);
        // The last argument is the count of unread records: a failure at r = 3 of 10 leaves 6.
        note_scores_outside(input, model, work, &lregin, group->nused - r - 1);
        release_blocks(run, &lregin, &voutout, &voutin);
        return 1;
      }
      qrn_score_add(&sums, out.buffer, &maker.f);
      qrn_recwriter_put(&voutout, out.buffer);
    }
  }
  // A partly filled last block has to reach QRNVOUT before the second pass reads it.
  qrn_recwriter_flush(&voutout);
  qvufreset(lreg, qvuf_empty);
  if (model->pssource == 0) qrn_warn_separation(model, group, sums.extreme, run);

  for (int32_t i = 0; i < nstat; ++i) {
    if (i < ncov && group->stat_excl[i]) continue;
    const double lo = std::fmin(all.min_ctl[i], all.min_trt[i]), hi = std::fmax(all.max_ctl[i], all.max_trt[i]);
    // Margins of 10 and 1 percent of the joint range: values from 0.2 to 0.8 give axes of 0.14 to
    // 0.86 and 0.194 to 0.806.
    ss.axis_lo[i] = lo - 0.1 * (hi - lo);
    ss.axis_hi[i] = hi + 0.1 * (hi - lo);
    ss.axis_lo1[i] = lo - 0.01 * (hi - lo);
    ss.axis_hi1[i] = hi + 0.01 * (hi - lo);
  }

  const double ftrt = static_cast<double>(group->ftrt), fctl = static_cast<double>(group->fctl);
  for (int32_t c = 0; c < ncls && group->nclsbin > 0; ++c) {
    if (!group->clsbin[c]) continue;
    const double pc = all.cls_p_ctl[c] /= fctl;
    const double pt = all.cls_p_trt[c] /= ftrt;
    const auto inside = [](double p) { return p > ztinyshare && p < 0.9999999999999999; };
    // A share at 0 or 1 in either group means the level does not vary there, so no variance or
    // deviation is assigned; the shares themselves are already stored.
    if (!inside(pc) || !inside(pt)) continue;
    all.cls_var_ctl[c] = pc * (1.0 - pc);
    all.cls_var_trt[c] = pt * (1.0 - pt);
    all.cls_sd[c] = balance->stddevtreated ? std::sqrt(all.cls_var_trt[c])
                                           : std::sqrt((all.cls_var_ctl[c] + all.cls_var_trt[c]) / 2.0);
  }
  for (int32_t i = 0; i < nstat; ++i) {
    if (i < ncov && group->stat_excl[i]) continue;
    // Must be done before the second pass, which takes deviations from these means.
    all.mean_ctl[i] /= fctl;
    all.mean_trt[i] /= ftrt;
  }
  all.n_ctl = fctl;
  all.n_trt = ftrt;

  // Sums of squares about the group means, in a second pass over QRNVOUT.
  qrn_recblocks_rewind(&voutin);
  for (int32_t i = 0; i < nstat; ++i) all.var_ctl[i] = all.var_trt[i] = 0.0;
  const double *stats = reinterpret_cast<const double *>(out.block[qrn_voutb_stats]);
  for (int32_t r = 0; r < group->nused; ++r) {
    std::memcpy(out.buffer, qrn_recblocks_next(&voutin), out.length);
    const bool treated = *out.slot[qrn_vout_treat] > 0.5;
    const double freq = *out.slot[qrn_vout_freq];
    const double *mean = treated ? all.mean_trt : all.mean_ctl;
    double *var = treated ? all.var_trt : all.var_ctl;
    for (int32_t i = 0; i < nstat; ++i) {
      if (i < ncov && group->stat_excl[i]) continue;
      const double d = stats[i] - mean[i];
      var[i] += freq * d * d;
    }
  }
  for (int32_t i = 0; i < nstat; ++i) {
    if (i < ncov && group->stat_excl[i]) continue;
    // A group with a total frequency of 1 skips the division and keeps its sum of squares, which
    // is 0 because its one value is the mean.
    if (fctl - 1.0 > 0) all.var_ctl[i] /= fctl - 1.0;
    if (ftrt - 1.0 > 0) all.var_trt[i] /= ftrt - 1.0;
    // Remains missing when a variance that the chosen rule needs is missing.
    all.sd[i] = missing;
    if (is_missing(all.var_trt[i])) continue;
    if (balance->stddevtreated) {
      all.sd[i] = std::sqrt(all.var_trt[i]);
    } else if (!is_missing(all.var_ctl[i])) {
      all.sd[i] = std::sqrt((all.var_trt[i] + all.var_ctl[i]) / 2.0);
    }
  }

  release_blocks(run, &lregin, &voutout, &voutin);

  qrn_groupscores &gs = group->scores;
  gs.sd_ps = all.sd[ips];
  gs.sd_lps = all.sd[ilps];
  if (match->caliperon) {
    gs.caliper_eff = match->caliper;
    // As a multiplier, the caliper becomes an absolute distance: 0.25 with a deviation of 0.8
    // gives 0.2. The tolerance field then lies slightly above it, in proportion to its size.
    if (match->calmult) gs.caliper_eff *= match->calscale == qrn_stat_ps ? gs.sd_ps : gs.sd_lps;
    gs.caliper_tol = gs.caliper_eff + ztiny * gs.caliper_eff;
  }
  const double unit = support->extscale == qrn_stat_ps ? gs.sd_ps : gs.sd_lps;
  gs.ext_lo_eff = support->extlower;
  gs.ext_hi_eff = support->extupper;
  // A missing extension is left as it is rather than multiplied. qrn_find_region subtracts the
  // lower and adds the upper amount on this same scale, so the unit must be that scale's
  // deviation.
  if (support->extmult && !is_missing(support->extlower)) gs.ext_lo_eff *= unit;
  if (support->extmult && !is_missing(support->extupper)) gs.ext_hi_eff *= unit;
  return 0;
}

}  // extern "C"
