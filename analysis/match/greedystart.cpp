#include "analysis/match/greedystart.h"

#include <cmath>

#include "analysis/match/sets.h"
#include "analysis/match/walk.h"

namespace {

// The free control nearest to k on one side: link has an entry per control and one beyond each
// end, shifted by one; a taken control links to its neighbour on that side.
int32_t free_from(std::vector<int32_t> &link, int32_t k) {
  int32_t *l = link.data() + 1;
  while (l[k] != k) k = l[k] = l[l[k]];
  return k;
}

}  // namespace

void qrn_greedy_start(const qrn_matchopts *match, const qrn_streams *streams, const qrn_group *group,
                      const qrn_work *work, uint8_t *rows, const double *scale, int64_t copies, qrn_seat &seat,
                      std::vector<std::vector<std::pair<int32_t, double>>> &out) {
  const qrn_matchsets &m = *group->matchsets;
  const int32_t n_c = m.n_c, n_t = m.n_t;
  std::vector<int32_t> up(static_cast<size_t>(n_c) + 2), down(static_cast<size_t>(n_c) + 2);
  for (int32_t k = -1; k <= n_c; ++k) up[k + 1] = down[k + 1] = k;
  auto take = [&](int32_t k) {
    up[k + 1] = k + 1;
    down[k + 1] = k - 1;
  };
  for (int32_t k = 0; k < n_c; ++k) {
    if (!m.ctl_inregion[k]) take(k);
  }
  out.assign(static_cast<size_t>(n_t), {});
  for (int64_t r = 0; r < copies; ++r) {
    for (int32_t i = n_t - 1; i >= 0; --i) {
      seat.sit(work, rows, i);
      const qrn_recview &t = seat.work.trtview;
      if (*t.slot[qrn_trt_status] < 0.5) continue;
      const double ps = *t.slot[qrn_trt_ps];
      int32_t first = 0, last = 0;
      if (!qrn_pair_window(match, group, ps, &first, &last)) continue;
      const double x = qrn_walk_point(match, ps);
      int32_t start = qrn_nearest_ps(match, streams, ps, m.ctl_ps, n_c);
      start = start < first ? first : start > last ? last : start;
      bool lo_open = true, hi_open = true;
      while (lo_open || hi_open) {
        const int32_t lo = lo_open ? free_from(down, start) : -1, hi = hi_open ? free_from(up, start + 1) : n_c;
        lo_open = lo_open && lo >= first;
        hi_open = hi_open && hi <= last;
        if (!lo_open && !hi_open) break;
        const bool take_lo = lo_open && (!hi_open || std::fabs(x - scale[lo]) <= std::fabs(scale[hi] - x));
        const int32_t k = take_lo ? lo : hi;
        double d = 0;
        // Past a caliper's edge on one side, every control further out is past it too.
        if (qrn_pair_distance(match, group, &seat.work, &seat.mah, k, &d) != 0) {
          (take_lo ? lo_open : hi_open) = false;
          continue;
        }
        take(k);
        out[static_cast<size_t>(i)].emplace_back(k, d);
        break;
      }
    }
  }
}
