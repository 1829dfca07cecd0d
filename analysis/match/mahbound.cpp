#include "analysis/match/mahbound.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/match/flowhost.h"
#include "analysis/match/sets.h"
#include "analysis/match/walk.h"

namespace {

// A bound computed in floating point may pass the distance the quadratic form gives by a few
// units in the last place of either: the lower bounds are taken down and the upper ones up by
// far more than that.
constexpr double kMargin = 1e-9;

double packed(const double *a, int32_t i, int32_t j) {
  if (j > i) std::swap(i, j);
  return a[int64_t{i} * (i + 1) / 2 + j];
}

// R with R'R = A (A packed, lower rows); a dimension whose row of A is all zero (a singular
// column the sweep left out) gets a zero row. False when A is not positive definite.
bool factor(const double *a, int32_t m, double *r) {
  std::fill(r, r + int64_t{m} * m, 0.0);
  for (int32_t j = 0; j < m; ++j) {
    bool zero_row = true;
    for (int32_t i = 0; i < m && zero_row; ++i) zero_row = packed(a, i, j) == 0;
    if (zero_row) continue;
    double pivot = packed(a, j, j);
    for (int32_t k = 0; k < j; ++k) pivot -= r[int64_t{k} * m + j] * r[int64_t{k} * m + j];
    if (!(pivot > 1e-12 * std::fabs(packed(a, j, j)))) return false;
    const double root = std::sqrt(pivot);
    r[int64_t{j} * m + j] = root;
    for (int32_t c = j + 1; c < m; ++c) {
      double s = packed(a, j, c);
      for (int32_t k = 0; k < j; ++k) s -= r[int64_t{k} * m + j] * r[int64_t{k} * m + c];
      r[int64_t{j} * m + c] = s / root;
    }
  }
  return true;
}

// z = R y; z may be y, as z[j] needs only y[j] and those after it.
void times_factor(const double *r, int32_t m, const double *y, double *z) {
  for (int32_t j = 0; j < m; ++j) {
    double s = 0;
    for (int32_t i = j; i < m; ++i) s += r[int64_t{j} * m + i] * y[i];
    z[j] = s;
  }
}

double distance_of(const qrn_mahbound &b, double squared) { return b.take_sqrt ? std::sqrt(squared) : squared; }

}  // namespace

extern "C" {

bool qrn_mahbound_open(const qrn_group *group, const qrn_mahdist *mah, qrn_run *run, qrn_mahbound *b) {
  const qrn_matchsets &s = *group->matchsets;
  *b = qrn_mahbound{};
  const int32_t m = s.m;
  if (m <= 0 || mah == nullptr || mah->cov_inv == nullptr) return false;
  b->m = m;
  b->take_sqrt = mah->take_sqrt;
  b->blocks = s.n_c / kQrnWalkBlock + 1;
  b->factor = static_cast<double *>(qrn_flow_get(run, 8 * int64_t{m} * m));
  b->white = static_cast<double *>(qrn_flow_get(run, 8 * int64_t{m} * (s.n_c > 0 ? s.n_c : 1)));
  b->box = static_cast<double *>(qrn_flow_get(run, 16 * int64_t{m} * b->blocks));
  if (b->factor == nullptr || b->white == nullptr || b->box == nullptr || !factor(mah->cov_inv, m, b->factor)) {
    qrn_mahbound_close(run, b);
    return false;
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (int64_t block = 0; block < b->blocks; ++block) {
    std::fill(b->box + 2 * m * block, b->box + 2 * m * block + m, inf);
    std::fill(b->box + 2 * m * block + m, b->box + 2 * m * (block + 1), -inf);
  }
  for (int32_t k = 0; k < s.n_c; ++k) {
    double *z = b->white + int64_t{k} * m;
    times_factor(b->factor, m, s.ctl_mah + int64_t{k} * m, z);
    if (!s.ctl_inregion[k]) continue;
    double *low = b->box + 2 * m * (k / kQrnWalkBlock), *high = low + m;
    for (int32_t j = 0; j < m; ++j) {
      low[j] = std::min(low[j], z[j]);
      high[j] = std::max(high[j], z[j]);
    }
  }
  return true;
}

void qrn_mahbound_close(qrn_run *run, qrn_mahbound *b) {
  qrn_flow_give(run, b->factor);
  qrn_flow_give(run, b->white);
  qrn_flow_give(run, b->box);
  *b = qrn_mahbound{};
}

void qrn_mahbound_point(const qrn_mahbound &b, const qrn_work *work, const qrn_mahdist *mah, double *z) {
  const auto *x = reinterpret_cast<const double *>(work->trtview.block[qrn_trtb_stats]);
  for (int32_t i = 0; i < mah->nvars; ++i) z[i] = x[i];
  if (mah->ps_on) z[mah->ps] = *work->trtview.slot[qrn_trt_ps];
  if (mah->lps_on) z[mah->lps] = *work->trtview.slot[qrn_trt_lps];
  times_factor(b.factor, b.m, z, z);
}

double qrn_mahbound_pair(const qrn_mahbound &b, const double *z, int32_t k) {
  const double *c = b.white + int64_t{k} * b.m;
  double sum = 0;
  for (int32_t j = 0; j < b.m; ++j) sum += (c[j] - z[j]) * (c[j] - z[j]);
  return distance_of(b, sum * (1 - kMargin));
}

void qrn_mahbound_block(const qrn_mahbound &b, const double *z, int64_t block, double *lower, double *upper) {
  const double *low = b.box + 2 * b.m * block, *high = low + b.m;
  if (!(low[0] <= high[0])) {  // no control of the region
    *lower = std::numeric_limits<double>::infinity();
    *upper = 0;
    return;
  }
  double near = 0, far = 0;
  for (int32_t j = 0; j < b.m; ++j) {
    const double below = low[j] - z[j], above = z[j] - high[j];
    const double gap = std::max({below, above, 0.0});
    const double reach = std::max(std::fabs(z[j] - low[j]), std::fabs(z[j] - high[j]));
    near += gap * gap;
    far += reach * reach;
  }
  *lower = distance_of(b, near * (1 - kMargin));
  *upper = distance_of(b, far * (1 + kMargin)) * (1 + kMargin);
}

}  // extern "C"
