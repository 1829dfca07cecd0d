// Counting in O((n_t + n_c) log n_c): the controls ordered by EXACT= group, then score; each
// treated unit finds its group by bisection and the caliper window within it, and the controls
// of the region in the window are a difference of running counts.
#include "analysis/match_arcbudget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/match_flowhost.h"
#include "analysis/matchsets.h"
#include "base/messages.h"
#include "base/services.h"
#include "host/files.h"
#include "state/optsupport.h"

namespace {

// EXACT= values that differ by more than this are other groups (the test of the pair distance).
constexpr double kSameClass = 0.1;

int compare_rows(const double *a, const double *b, int32_t n) {
  for (int32_t j = 0; j < n; ++j) {
    if (a[j] < b[j] - kSameClass) return -1;
    if (a[j] > b[j] + kSameClass) return 1;
  }
  return 0;
}

std::string memory_text(double bytes) {
  char text[32];
  const double gb = bytes / (1024.0 * 1024.0 * 1024.0);
  if (gb >= 1) std::snprintf(text, sizeof text, "%.1f GB", gb);
  else std::snprintf(text, sizeof text, "%.0f MB", std::ceil(bytes / (1024.0 * 1024.0)));
  return text;
}

}  // namespace

extern "C" {

bool qrn_count_pairs(qrn_state *s, int64_t *pairs) {
  const qrn_matchsets &m = *s->matchsets;
  const int32_t n_c = m.n_c, n_e = m.n_e;
  *pairs = 0;
  if (n_c == 0) return true;
  auto *order = static_cast<int32_t *>(qrn_flow_get(s, 4 * int64_t{n_c}));
  auto *ps = static_cast<double *>(qrn_flow_get(s, 8 * int64_t{n_c}));
  auto *before = static_cast<int64_t *>(qrn_flow_get(s, 8 * (int64_t{n_c} + 1)));
  if (order == nullptr || ps == nullptr || before == nullptr) {
    qrn_flow_give(s, order);
    qrn_flow_give(s, ps);
    qrn_flow_give(s, before);
    return false;
  }
  auto row = [&](int32_t k) { return m.ctl_exact + int64_t{k} * n_e; };
  for (int32_t k = 0; k < n_c; ++k) order[k] = k;
  // The scores ascend already; a stable sort by group keeps them ascending within each.
  if (n_e > 0) {
    std::stable_sort(order, order + n_c, [&](int32_t a, int32_t b) { return compare_rows(row(a), row(b), n_e) < 0; });
  }
  for (int32_t j = 0; j < n_c; ++j) {
    ps[j] = m.ctl_ps[order[j]];
    before[j + 1] = before[j] + (m.ctl_inregion[order[j]] ? 1 : 0);
  }
  const double *trt_exact = reinterpret_cast<const double *>(s->trtview.block[qrn_trtb_exact]);
  void *trt = s->uf[qrn_uf_treat];
  const qrn_recview &t = s->trtview;
  qvufreset(trt, qvuf_rewind);
  for (int32_t i = 0; i < m.n_t; ++i) {
    qvufread(trt, t.buffer, static_cast<int32_t>(t.length));
    if (*t.slot[qrn_trt_status] < 0.5) continue;
    int32_t g0 = 0, g1 = n_c;
    if (n_e > 0) {
      g0 = static_cast<int32_t>(std::lower_bound(order, order + n_c, -1, [&](int32_t k, int32_t) {
                                  return compare_rows(row(k), trt_exact, n_e) < 0;
                                }) - order);
      g1 = static_cast<int32_t>(std::upper_bound(order + g0, order + n_c, -1, [&](int32_t, int32_t k) {
                                  return compare_rows(trt_exact, row(k), n_e) < 0;
                                }) - order);
    }
    if (g0 >= g1) continue;
    int32_t first = 0, last = g1 - g0 - 1;
    if (s->caliperon && qrn_caliper_window(s, *t.slot[qrn_trt_ps], ps + g0, g1 - g0, &first, &last) != 0) continue;
    if (first <= last) *pairs += before[g0 + last + 1] - before[g0 + first];
  }
  qrn_flow_give(s, order);
  qrn_flow_give(s, ps);
  qrn_flow_give(s, before);
  return true;
}

bool qrn_network_fits(qrn_state *s, int64_t arcs, int64_t bytes_per_arc, int64_t extra) {
  const double need = static_cast<double>(arcs) * static_cast<double>(bytes_per_arc) + static_cast<double>(extra);
  const double room = static_cast<double>(qvmemkb(nullptr)) * 1024.0;
  if (need <= room) return true;
  const std::string needed = memory_text(need), allowed = memory_text(room);
  qvmsg(kCat, msg_network_too_large, static_cast<double>(arcs), needed.c_str(), allowed.c_str());
  qrn_warned(s);
  return false;
}

}  // extern "C"
