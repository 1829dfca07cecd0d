// Propensity-score strata of the units inside the support region: as nearly equal FREQ
// counts of key units (treated, or all) as ties allow, with boundaries halfway between
// adjacent key scores. QRNVOUT is in ascending score order here.
#include <cfloat>
#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/strata.h"

#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"
#include "host/missing.h"
#include "numeric/tolerance.h"
#include "state/blockread.h"
#include "state/codes.h"
#include "state/runpool.h"

namespace {

// The strata cannot be formed: the message of the key's kind, and the group has none.
int32_t give_up(const qrn_stratify *stratify, qrn_group *group, qrn_run *run, int32_t total_msg, int32_t S) {
  qvmsg(kCat, stratify->stratakey ? total_msg + 1 : total_msg, S);
  qrn_run_warned(run);
  group->strata = 0;
  return 1;
}

// t_m for m = from … S: the key counts at which strata close, spread evenly over what is
// left above t[from - 1]. False when two targets coincide.
bool spread_targets(int64_t *t, int32_t from, int32_t S) {
  const int64_t base = t[from - 1], left = t[S] - base + 1;
  const int32_t parts = S - from + 1;
  for (int32_t m = from; m <= S; ++m) {
    const int64_t k = m - from + 1;
    t[m] = base + (k * left + parts - 1) / parts - 1;
    if (t[m] == t[m - 1]) return false;
  }
  return true;
}

bool read(void *file, const qrn_recview &v) { return qvufread(file, v.buffer, static_cast<int32_t>(v.length)) == 0; }

}  // namespace

extern "C" int32_t qrn_form_strata(qrn_stratify *stratify, qrn_work *work, qrn_group *group, qrn_run *run) {
  group->strataformed = 1;
  const int32_t S = group->strata;
  const qrn_groupscores &g = group->scores;
  const bool key_treated = stratify->stratakey != 0;
  const int64_t B = key_treated ? g.reg_f_trt : g.reg_f_trt + g.reg_f_ctl;

  std::vector<int64_t> t(static_cast<size_t>(S) + 1, 0);
  t[S] = B;
  if (!spread_targets(t.data(), 1, S)) return give_up(stratify, group, run, msg_strata_too_few_obs, S);

  double *bound = stratify->strata_f64[qrn_strps_bound];
  const double missing = standard_missing();
  bound[0] = -DBL_MAX;
  for (int32_t i = 1; i < S; ++i) bound[i] = missing;
  bound[S] = DBL_MAX;

  // First pass: find the boundaries; QRNVOUT is only read, so strata that cannot be formed
  // leave it as it was.
  void *vout = work->uf[qrn_uf_vout];
  const qrn_recview &v = work->voutview;
  qvufreset(vout, qvuf_rewind);
  int32_t i = 1;
  bool reached = false;
  int64_t f = 0, n_below = 0, n_above = 0;
  double e = -DBL_MAX;  // the last key unit's score
  for (int32_t r = 0; r < group->nused && read(vout, v); ++r) {
    const double ps = *v.slot[qrn_vout_ps];
    const bool key = !key_treated || *v.slot[qrn_vout_treat] >= 0.5;
    if (ps < g.reg_lo - ztiny) {
      ++n_below;
    } else if (ps > g.reg_hi + ztiny) {
      ++n_above;
    } else if (i < S && key) {
      const int64_t f_prev = f;
      f = static_cast<int64_t>(static_cast<double>(f) + *v.slot[qrn_vout_freq]);
      // Tied scores stay together: only a larger score closes a stratum.
      if (reached && f > t[i] && ps > e) {
        bound[i] = (ps + e) / 2.0;
        if (f_prev > t[i]) {  // ties carried the stratum past its target
          t[i] = f_prev;
          if (!spread_targets(t.data(), i + 1, S)) return give_up(stratify, group, run, msg_strata_ties_too_few_obs, S);
        }
        ++i;
        reached = false;
      }
    }
    if (key) e = ps;
    if (f >= t[i]) reached = true;
  }
  if (i < S) return give_up(stratify, group, run, msg_strata_not_formed_obs, S);

  // Second pass: number the strata into QRNVOUT, each record over its place, and count them.
  int64_t *cum_ctl = stratify->strata_n[qrn_strn_cum_ctl], *cum_trt = stratify->strata_n[qrn_strn_cum_trt];
  int64_t *cum_all = stratify->strata_n[qrn_strn_cum_all];
  double *ps_lo = stratify->strata_f64[qrn_strps_lo], *ps_hi = stratify->strata_f64[qrn_strps_hi];
  for (int32_t m = 0; m <= S; ++m) {
    ps_lo[m] = ps_hi[m] = missing;
    cum_ctl[m] = cum_trt[m] = cum_all[m] = 0;
  }
  qrn_recrewriter numbered;
  if (qrn_blockrewrite_open(run, &numbered, vout, v.length) != 0) {
    group->strata = 0;  // after the host's message: the group has no strata
    return 1;
  }
  qvufreset(vout, qvuf_rewind);
  const int64_t inside_end = group->nused - n_above;
  int32_t gs = 1;
  int64_t c = 0, tr = 0;
  double a = 0.0;
  for (int64_t r = 0; r < group->nused; ++r) {
    if (!read(vout, v)) break;
    if (r < n_below || r >= inside_end) {
      *v.slot[qrn_vout_stratum] = missing;
      qrn_recrewriter_put(&numbered, v.buffer);
      continue;
    }
    const double ps = *v.slot[qrn_vout_ps];
    if (r == n_below) ps_lo[1] = ps;
    if (gs < S && ps > bound[gs]) {
      cum_ctl[gs] = c, cum_trt[gs] = tr, cum_all[gs] = c + tr;
      ps_hi[gs] = a;
      ps_lo[++gs] = ps;
    }
    int64_t &count = *v.slot[qrn_vout_treat] < 0.5 ? c : tr;
    count = static_cast<int64_t>(static_cast<double>(count) + *v.slot[qrn_vout_freq]);
    a = ps;
    *v.slot[qrn_vout_stratum] = gs;
    qrn_recrewriter_put(&numbered, v.buffer);
  }
  qrn_blockrewrite_close(run, &numbered);
  cum_ctl[S] = c, cum_trt[S] = tr, cum_all[S] = c + tr;
  ps_hi[S] = a;
  const struct {
    qrn_strn n, cum;
  } per[] = {{qrn_strn_ctl, qrn_strn_cum_ctl}, {qrn_strn_trt, qrn_strn_cum_trt}, {qrn_strn_all, qrn_strn_cum_all}};
  for (const auto &p : per) {
    stratify->strata_n[p.n][0] = 0;
    for (int32_t m = 1; m <= S; ++m)
      stratify->strata_n[p.n][m] = stratify->strata_n[p.cum][m] - stratify->strata_n[p.cum][m - 1];
  }

  for (const auto &[cum, message] :
       {std::pair{cum_ctl, msg_stratum_no_controls}, std::pair{cum_trt, msg_stratum_no_treated}}) {
    for (int32_t m = 1; m <= S; ++m) {
      if (cum[m] > cum[m - 1]) continue;
      qvmsg(kCat, message, m);
      qrn_run_warned(run);
      group->strataformed = 0;
      return 0;
    }
  }
  return 0;
}
