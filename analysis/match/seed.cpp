/*
 * Turns each treated unit's stretch of ordered controls into up to k seed pairs in one greedy
 * sweep. Stretches come from qrn_ctlorder_windows as inclusive positions in o.order, a counting
 * sort lines the units up by start, and a heap keyed on stretch end picks who gets each control.
 */
#include "analysis/match/seed.h"

#include <algorithm>

#include "analysis/match/ctlorder.h"
#include "analysis/match/flowhost.h"
#include "analysis/match/sets.h"
#include "analysis/match/windows.h"

extern "C" {

bool qrn_cardinality_seed(const qrn_matchopts *match, const qrn_group *group, const qrn_work *work, qrn_run *run,
                          uint8_t *rows, int32_t threads, int64_t k, int32_t *seed) {
  const qrn_matchsets &m = *group->matchsets;
  const int32_t n_t = m.n_t, n_c = m.n_c;
  // Filled before anything can fail, so a false return leaves every entry at -1.
  for (int64_t j = 0; j < int64_t{n_t} * k; ++j) seed[j] = -1;
  qrn_ctlorder o;
  const int64_t room = n_t > 0 ? n_t : 1;
  auto *start = static_cast<int32_t *>(qrn_flow_get(run, 4 * room));
  auto *end = static_cast<int32_t *>(qrn_flow_get(run, 4 * room));
  auto *by_start = static_cast<int32_t *>(qrn_flow_get(run, 4 * room));
  auto *first_at = static_cast<int32_t *>(qrn_flow_get(run, 4 * (int64_t{n_c} + 2)));
  auto *heap = static_cast<int32_t *>(qrn_flow_get(run, 4 * room));
  auto *used = static_cast<int32_t *>(qrn_flow_get(run, 4 * room));
  bool ok = start && end && by_start && first_at && heap && used && qrn_ctlorder_open(group, run, &o) &&
            qrn_ctlorder_windows(match, group, work, &o, rows, n_t, threads, start, end);
  if (ok) {
    for (int32_t i = 0; i < n_t; ++i) {
      // Counts go one slot up so the running sum gives each start's first place: starts 2, 0, 2
      // give first_at 0, 1, 1, 3. A negative start keeps a unit out.
      if (start[i] >= 0) ++first_at[start[i] + 1];
    }
    // The treated units by the start of their stretch.
    for (int32_t j = 0; j < n_c; ++j) first_at[j + 1] += first_at[j];
    for (int32_t i = 0; i < n_t; ++i) {
      if (start[i] >= 0) by_start[first_at[start[i]]++] = i;
    }
    // Placing moved each first_at[s] to the end of its group; shifting back makes first_at[j + 1]
    // the end of group j, which the sweep needs.
    for (int32_t j = n_c; j > 0; --j) first_at[j] = first_at[j - 1];
    first_at[0] = 0;
    // The waiting units, the one whose stretch ends first on top (the lower position on a tie).
    // The sweep runs on one thread: whom a control goes to depends on every control before it.
    auto later = [&](int32_t a, int32_t b) { return end[a] != end[b] ? end[a] > end[b] : a > b; };
    int32_t waiting = 0, next = 0;
    for (int32_t j = 0; j < n_c; ++j) {
      for (; next < first_at[j + 1]; ++next) {
        heap[waiting++] = by_start[next];
        std::push_heap(heap, heap + waiting, later);
      }
      while (waiting > 0 && end[heap[0]] < j) std::pop_heap(heap, heap + waiting--, later);
      if (waiting == 0 || !m.ctl_inregion[o.order[j]]) continue;
      // With stretches 0..1 and 0..0 and k = 1, position 0 goes to the second unit and position 1
      // to the first.
      const int32_t i = heap[0];
      seed[int64_t{i} * k + used[i]++] = o.order[j];
      // A full unit leaves the heap, which keeps used[i] below k and writes inside its own k
      // entries.
      if (used[i] == k) std::pop_heap(heap, heap + waiting--, later);
    }
  }
  qrn_ctlorder_close(run, &o);
  for (void *b : {static_cast<void *>(start), static_cast<void *>(end), static_cast<void *>(by_start),
                  static_cast<void *>(first_at), static_cast<void *>(heap), static_cast<void *>(used)}) {
    qrn_flow_give(run, b);
  }
  return ok;
}

}  // extern "C"
