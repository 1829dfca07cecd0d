/*
 * Finds the treated units' control windows in parallel. qrn_ctlorder_windows makes the seats, then
 * windows_chunk sits each unit's record in its own thread's seat and writes that unit's entries of
 * first and last.
 */
#include "analysis/match/windows.h"

#include <algorithm>
#include <new>
#include <vector>

#include "analysis/match/seat.h"
#include "analysis/match/threads.h"
#include "base/services.h"

namespace {

struct Windows {
  const qrn_matchopts *match;
  const qrn_group *group;
  const qrn_work *work;
  const qrn_ctlorder *o;
  uint8_t *rows;
  int32_t n;
  int32_t *first, *last;
  std::vector<qrn_seat> *seats;
};

void windows_chunk(void *context, int32_t thread, int64_t chunk) {
  const Windows &w = *static_cast<Windows *>(context);
  qrn_seat &seat = (*w.seats)[static_cast<size_t>(thread)];
  // With n = 150 and 64 units a chunk, chunk 2 covers units 128 to 149.
  const int64_t end = std::min<int64_t>(w.n, (chunk + 1) * qrn_chunk_units);
  for (int64_t unit = chunk * qrn_chunk_units; unit < end; ++unit) {
    const auto j = static_cast<int32_t>(unit);
    seat.sit(w.work, w.rows, j);
    const bool in_region = *seat.work.trtview.slot[qrn_trt_status] >= 0.5;
    // Overwrites whatever the search left in first; last means nothing once first is -1.
    if (!in_region || !qrn_ctlorder_window(w.match, w.group, &seat.work, w.o, &w.first[j], &w.last[j])) w.first[j] = -1;
  }
}

}  // namespace

extern "C" {

bool qrn_ctlorder_windows(const qrn_matchopts *match, const qrn_group *group, const qrn_work *work,
                          const qrn_ctlorder *o, uint8_t *rows, int32_t n, int32_t threads, int32_t *first,
                          int32_t *last) {
  // The seats are made before any worker starts, so running out of memory there leaves first and
  // last untouched.
  try {
    std::vector<qrn_seat> seats = qrn_plain_seats(work, threads);
    Windows w{match, group, work, o, rows, n, first, last, &seats};
    qrn_run_chunks(threads, qrn_unit_chunks(n), windows_chunk, &w);
  } catch (const std::bad_alloc &) {
    qvnomem(-1);
    return false;
  }
  return true;
}

}  // extern "C"
