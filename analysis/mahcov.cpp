// The matrix of the Mahalanobis distance of a BY group: the inverse of the covariance of the
// MAH variables (controls, or both groups pooled, or the identity), dependent ones dropped.
#include <cmath>
#include <cstring>

#include "analysis/mahcov.h"

#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"
#include "numeric/kernels.h"
#include "state/blockread.h"
#include "state/codes.h"
#include "state/inputvars.h"
#include "state/runpool.h"
#include "state/vecslots.h"

namespace {

constexpr double kSweepTol = 1e-8;

// The deviations of one QRNVOUT record from its group's means of sample All.
void deviations(const qrn_mahdist *mah, const qrn_statvec *statvec, const qrn_recview &v, double *dev) {
  const bool treated = *v.slot[qrn_vout_treat] >= 0.5;
  const qrn_sampblock &all = statvec->samp.sample[0];
  const double *mean = treated ? all.mean_trt : all.mean_ctl;
  const double *x = reinterpret_cast<const double *>(v.block[qrn_voutb_stats]);
  for (int32_t i = 0; i < mah->nvars; ++i) dev[i] = x[i] - mean[i];
  if (mah->ps_on) dev[mah->ps] = *v.slot[qrn_vout_ps] - mean[qrn_vec_ps_slot(statvec)];
  if (mah->lps_on) dev[mah->lps] = *v.slot[qrn_vout_lps] - mean[qrn_vec_lps_slot(statvec)];
}

void note_dropped(const qrn_input *input, const qrn_mahdist *mah, qrn_run *run, const char *status) {
  qvmsg(kCat, msg_mah_cov_singular);
  qrn_run_warned(run);
  for (int32_t j = 0; j < mah->nvars; ++j) {
    if (status[j] != '0') continue;
    int32_t length = 0;
    const char *name = qrn_input_varname(input, mah->vars[j], &length);
    qvmsg(kCat, msg_mah_variable_left_out, length, name);
  }
  if (mah->ps_on && status[mah->ps] == '0') qvmsg(kCat, msg_mah_variable_left_out, 2, "PS");
  if (mah->lps_on && status[mah->lps] == '0') qvmsg(kCat, msg_mah_variable_left_out, 3, "LPS");
}

}  // namespace

extern "C" {

int32_t qrn_mah_cov(const qrn_input *input, const qrn_statvec *statvec, const qrn_group *group, qrn_work *work,
                    qrn_mahdist *mah, qrn_run *run) {
  const int32_t m = mah->dims, packed = m * (m + 1) / 2;
  double *ctl = mah->sscp_ctl, *trt = mah->sscp_trt, *inv = mah->cov_inv, *dev = mah->dev, *sweep = mah->work;
  if (m <= 0 || inv == nullptr) return 0;
  std::memset(ctl, 0, sizeof(double) * size_t(packed));
  std::memset(trt, 0, sizeof(double) * size_t(packed));
  std::memset(inv, 0, sizeof(double) * size_t(packed));
  if (mah->cov == qrn_cov_identity) {
    for (int32_t k = 0; k < m; ++k) inv[zpackidx(k, k)] = 1.0;
    return 0;
  }
  void *vout = work->uf[qrn_uf_vout];
  const qrn_recview &v = work->voutview;
  qvufreset(vout, qvuf_rewind);
  int64_t n_t = 0, n_c = 0;
  for (int32_t r = 0; r < group->nused; ++r) {
    qrn_read_exact(vout, v.buffer, v.length);
    const bool treated = *v.slot[qrn_vout_treat] >= 0.5;
    ++(treated ? n_t : n_c);
    deviations(mah, statvec, v, dev);
    zsyrpk(dev, m, 1.0, treated ? trt : ctl);
  }
  const bool pooled = mah->cov == qrn_cov_pooled;
  // A divisor below 1 (a single control, or one unit of each group pooled) leaves the sums.
  const double divisor = pooled ? double(n_c - 2 + n_t) : double(n_c - 1);
  for (int32_t e = 0; e < packed; ++e) inv[e] = (ctl[e] + (pooled ? trt[e] : 0.0)) / (divisor >= 1 ? divisor : 1.0);

  char *status = static_cast<char *>(qrn_run_alloc(run, m, 1));
  double *diag = qrn_run_doubles(run, m);
  std::memset(status, '0', size_t(m));
  for (int32_t k = 0; k < m; ++k) diag[k] = inv[zpackidx(k, k)];
  bool dropped = false;
  for (int32_t k = 0; k < m; ++k) {
    // The tolerance is relative to the variable's own variance before any sweep, so a
    // variable that earlier ones explain up to rounding is dropped.
    if (diag[k] > 0) qvsweep(inv, k, m, status, sweep, kSweepTol * diag[k]);
    if (status[k] != '0') continue;
    for (int32_t j = 0; j < m; ++j) inv[j <= k ? zpackidx(k, j) : zpackidx(j, k)] = 0.0;
    dropped = true;
  }
  if (dropped) note_dropped(input, mah, run, status);
  return 0;
}

}  // extern "C"
