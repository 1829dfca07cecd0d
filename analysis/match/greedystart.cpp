#include "analysis/match/greedystart.h"

#include <algorithm>
#include <cmath>

#include "analysis/match/sets.h"
#include "analysis/match/threads.h"
#include "analysis/match/walk.h"

namespace {

// The free control nearest to k on one side: link has an entry per control and one beyond each
// end, shifted by one; a taken control links to its neighbour on that side.
int32_t free_from(std::vector<int32_t> &link, int32_t k) {
  int32_t *l = link.data() + 1;
  while (l[k] != k) k = l[k] = l[l[k]];
  return k;
}

// Where a treated unit's walk for a free control begins: its window and its nearest control in
// it, or start -1 for a unit outside the region or without a window. What is taken does not
// change them, so they are found for all units at once, on the threads.
struct Reach {
  int32_t first = 0, last = 0, start = -1;
};

struct Reaches {
  const qrn_matchopts *match;
  const qrn_streams *streams;
  const qrn_group *group;
  const qrn_work *work;
  uint8_t *rows;
  std::vector<qrn_seat> *seats;
  std::vector<Reach> *reach;
};

void reach_chunk(void *context, int32_t thread, int64_t chunk) {
  const Reaches &c = *static_cast<Reaches *>(context);
  qrn_seat &seat = (*c.seats)[static_cast<size_t>(thread)];
  const qrn_matchsets &m = *c.group->matchsets;
  const int64_t end = std::min<int64_t>(m.n_t, (chunk + 1) * qrn_chunk_units);
  for (int64_t unit = chunk * qrn_chunk_units; unit < end; ++unit) {
    const auto i = static_cast<int32_t>(unit);
    seat.sit(c.work, c.rows, i);
    const qrn_recview &t = seat.work.trtview;
    Reach &r = (*c.reach)[static_cast<size_t>(i)];
    if (*t.slot[qrn_trt_status] < 0.5) continue;
    const double ps = *t.slot[qrn_trt_ps];
    if (!qrn_pair_window(c.match, c.group, ps, &r.first, &r.last)) continue;
    const int32_t start = qrn_nearest_ps(c.match, c.streams, ps, m.ctl_ps, m.n_c);
    r.start = start < r.first ? r.first : start > r.last ? r.last : start;
  }
}

}  // namespace

void qrn_greedy_start(const qrn_matchopts *match, const qrn_streams *streams, const qrn_group *group,
                      const qrn_work *work, uint8_t *rows, const double *scale, int64_t copies, int32_t threads,
                      qrn_seat &seat, std::vector<std::vector<std::pair<int32_t, double>>> &out) {
  const qrn_matchsets &m = *group->matchsets;
  const int32_t n_c = m.n_c, n_t = m.n_t;
  std::vector<Reach> reach(static_cast<size_t>(n_t));
  {
    std::vector<qrn_seat> seats = qrn_plain_seats(work, threads);
    Reaches c{match, streams, group, work, rows, &seats, &reach};
    qrn_run_chunks(threads, qrn_unit_chunks(n_t), reach_chunk, &c);
  }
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
  // Each unit takes the nearest control the units before it left free, so the passes run on
  // one thread.
  for (int64_t r = 0; r < copies; ++r) {
    for (int32_t i = n_t - 1; i >= 0; --i) {
      const Reach &at = reach[static_cast<size_t>(i)];
      if (at.start < 0) continue;
      const int32_t first = at.first, last = at.last, start = at.start;
      seat.sit(work, rows, i);
      const double x = qrn_walk_point(match, *seat.work.trtview.slot[qrn_trt_ps]);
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
