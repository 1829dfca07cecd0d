// Per-stratum statistics of both groups: counts, means, variances, ranges and indicator
// shares, the SDs of the assessed values, the stratum weights, and the value ranges of the
// strata plots.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "analysis/stratastats.h"

#include "analysis/assessed.h"
#include "base/services.h"
#include "host/files.h"
#include "numeric/tolerance.h"

namespace {

// A side's frequency total must exceed 1 by more than rounding before n - 1 may be a divisor; a
// total of exactly 1 gets a missing variance.
constexpr double kOne = 1.0000000001110223;

// The centre the sums are taken about: the group's Weighted mean when one was computed.
double centre(double mean) { return is_missing(mean) || !std::isfinite(mean) ? 0.0 : mean; }

}  // namespace

// One pass over QRNVOUT gathers counts, sums and ranges per stratum and side, and the loops after
// it turn the sums into statistics in the same arrays. The Weighted means in sample[3] serve as
// centres both while summing and while finishing, so they must not change in between.
// qrn_strata_std_diffs overwrites them and reads what is built here, so it has to run afterwards.
extern "C" int32_t qrn_strata_stats(const qrn_balance *balance, const qrn_weights *weights, const qrn_group *group,
                                    qrn_work *work, qrn_statvec *statvec) {
  qrn_sampstats &ss = statvec->samp;
  const qrn_sampblock &wgt = ss.sample[3];
  const int32_t S = group->strata, nstat = statvec->veclen, ncov = statvec->nvec, ncls = balance->nclsdisp;
  // The exclusion flags cover the first ncov values; those past it are used regardless. An
  // excluded value keeps the zero sums and reversed ranges set below.
  const auto used = [&](int32_t j) { return j >= ncov || !group->stat_excl[j]; };
  const bool has_cls = group->clsbin != nullptr && group->nclsbin > 0;
  double **st[qrn_strata_statarrays];
  for (int32_t a = 0; a < qrn_strata_statarrays; ++a) st[a] = ss.str_stat[a];
  const double missing = standard_missing();

  for (double *a : ss.str_total) std::fill(a, a + S, 0.0);
  for (int32_t j = 0; j < nstat; ++j) {
    for (int32_t a : {qrn_strs_mean_ctl, qrn_strs_mean_trt, qrn_strs_var_ctl, qrn_strs_var_trt})
      std::fill(st[a][j], st[a][j] + S, 0.0);
    // The ranges start reversed, so the first value read replaces both ends.
    for (int32_t a : {qrn_strs_min_ctl, qrn_strs_min_trt}) std::fill(st[a][j], st[a][j] + S, DBL_MAX);
    for (int32_t a : {qrn_strs_max_ctl, qrn_strs_max_trt}) std::fill(st[a][j], st[a][j] + S, -DBL_MAX);
    ss.str_vec[0][j] = DBL_MAX;
    ss.str_vec[1][j] = -DBL_MAX;
  }
  for (int32_t c = 0; c < ncls; ++c) {
    for (int32_t a : {qrn_strc_p_ctl, qrn_strc_p_trt}) std::fill(ss.str_cls[a][c], ss.str_cls[a][c] + S, 0.0);
  }

  // The sums of the values' deviations from the weighted sample's group mean and of their
  // squares go into the mean and variance arrays; once every record is in, the means and
  // variances are made from them below.
  void *vout = work->uf[qrn_uf_vout];
  const qrn_recview &v = work->voutview;
  const double *x = reinterpret_cast<const double *>(v.block[qrn_voutb_stats]);
  const double *ind = reinterpret_cast<const double *>(v.block[qrn_voutb_clsind]);
  qvufreset(vout, qvuf_rewind);
  for (int32_t r = 0; r < group->nused; ++r) {
    if (qvufread(vout, v.buffer, static_cast<int32_t>(v.length)) != 0) break;
    const double stratum = *v.slot[qrn_vout_stratum];
    // Strata are numbered from 1, and a record without one counts nowhere. Taking off a half
    // before truncating absorbs rounding in the stored double: stratum 3 gives 2.5 and so index 2.
    if (is_missing(stratum) || stratum < 0.5) continue;
    const int32_t t = static_cast<int32_t>(stratum - 0.5);
    const int32_t k = *v.slot[qrn_vout_treat] > 0.5 ? 1 : 0;
    const double freq = *v.slot[qrn_vout_freq];
    // Adding k to a control index reaches the treated array, so each treated constant must
    // directly follow its control constant.
    ss.str_total[qrn_strt_n_ctl + k][t] += freq;
    ss.str_total[qrn_strt_n_ctl2 + k][t] += freq;
    for (int32_t j = 0; j < nstat; ++j) {
      if (!used(j)) continue;
      ss.str_vec[0][j] = std::fmin(ss.str_vec[0][j], x[j]);
      ss.str_vec[1][j] = std::fmax(ss.str_vec[1][j], x[j]);
      // Deviations from a nearby centre stay small, so their squares lose fewer digits when the
      // square of the mean is taken off later.
      const double d = x[j] - centre(k ? wgt.mean_trt[j] : wgt.mean_ctl[j]);
      st[qrn_strs_mean_ctl + k][j][t] += freq * d;
      st[qrn_strs_var_ctl + k][j][t] += freq * d * d;
      double &lo = st[qrn_strs_min_ctl + k][j][t], &hi = st[qrn_strs_max_ctl + k][j][t];
      lo = std::fmin(lo, x[j]);
      hi = std::fmax(hi, x[j]);
    }
    for (int32_t c = 0; c < ncls && has_cls; ++c) {
      if (group->clsbin[c]) ss.str_cls[qrn_strc_p_ctl + k][c][t] += freq * ind[c];
    }
  }

  for (int32_t j = 0; j < nstat; ++j) {
    if (!used(j)) continue;
    // The plot range gets a tenth of its width on both sides: values from 20 to 70 give 15 to 75.
    const double g = 0.1 * (ss.str_vec[1][j] - ss.str_vec[0][j]);
    ss.str_vec[0][j] -= g;
    ss.str_vec[1][j] += g;
  }

  double total = 0.0;
  for (int32_t t = 0; t < S; ++t) {
    double &w = ss.str_total[qrn_strt_weight][t];
    // With stratumwgt 2 a stratum weighs by its treated count alone, otherwise by both sides
    // together.
    w = ss.str_total[qrn_strt_n_trt][t] + (weights->stratumwgt == 2 ? 0.0 : ss.str_total[qrn_strt_n_ctl][t]);
    total += w;
  }

  for (int32_t j = 0; j < nstat; ++j) {
    if (!used(j)) continue;
    for (int32_t k = 0; k < 2; ++k) {
      const double c = centre(k ? wgt.mean_trt[j] : wgt.mean_ctl[j]);
      for (int32_t t = 0; t < S; ++t) {
        const double n = ss.str_total[qrn_strt_n_ctl + k][t];
        double &mean = st[qrn_strs_mean_ctl + k][j][t], &var = st[qrn_strs_var_ctl + k][j][t];
        // A side with no frequency in the stratum has neither mean nor variance; missing also
        // keeps it out of the differences taken later.
        if (n <= ztiny) {
          mean = var = missing;
          continue;
        }
        const double s1 = mean;
        // Undoes the centring. Values 1001 and 1003 about centre 1000 leave sums 4 and 10: the
        // mean is 1000 + 4/2 = 1002 and the variance (10 - 2*2*2) / 1 = 2.
        mean = c + s1 / n;
        if (n > kOne) {
          const double ss2 = var - n * (s1 / n) * (s1 / n);
          var = ss2 > ztiny ? ss2 / (n - 1.0) : 0.0;  // equal values leave only rounding
        } else {
          var = missing;
        }
      }
    }
  }
  // The SDs combine the finished variances of the two sides, so this must follow the loop above.
  qrn_each_balanced(balance, statvec, group, [&](int32_t j, bool) {
    for (int32_t t = 0; t < S; ++t)
      st[qrn_strs_sd][j][t] = qrn_group_sd(balance, st[qrn_strs_var_trt][j][t], st[qrn_strs_var_ctl][j][t]);
  });

  for (int32_t c = 0; c < ncls && has_cls; ++c) {
    if (!group->clsbin[c]) continue;
    auto &cl = ss.str_cls;
    for (int32_t t = 0; t < S; ++t) {
      for (int32_t k = 0; k < 2; ++k) {
        const double n = ss.str_total[qrn_strt_n_ctl + k][t];
        double &p = cl[qrn_strc_p_ctl + k][c][t];
        p = n > 0.0 ? p / n : missing;
        // An indicator's variance comes from its share alone, without the n - 1 divisor used
        // above: a share of 0.25 gives 0.1875.
        cl[qrn_strc_var_ctl + k][c][t] = is_missing(p) ? missing : p * (1.0 - p);
      }
      cl[qrn_strc_sd][c][t] = qrn_group_sd(balance, cl[qrn_strc_var_trt][c][t], cl[qrn_strc_var_ctl][c][t]);
    }
  }

  // The weights now sum to one, which qrn_strata_std_diffs relies on when it adds weighted means
  // without dividing. Treated counts 30 and 10 under stratumwgt 2 become 0.75 and 0.25.
  for (int32_t t = 0; t < S; ++t) ss.str_total[qrn_strt_weight][t] /= total;
  return 0;
}
