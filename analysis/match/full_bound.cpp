/*
 * Tests by a greedy sweep whether the treated units' demands for controls can be met. One pass
 * over the treated records turns each unit that has an allowed control into an interval of
 * positions in the control order, and a counting sort groups the units by where their intervals
 * start. The sweep then walks the positions with the units still short in a heap. The return value
 * tells only of memory, so *met counts only when it is true.
 */
#include "analysis/match/full_bound.h"

#include <algorithm>
#include <initializer_list>

#include "analysis/match/ctlorder.h"
#include "analysis/match/flowhost.h"
#include "analysis/match/sets.h"
#include "base/services.h"
#include "host/files.h"
#include "state/blockread.h"

namespace {

// A unit waiting for controls: the last position of its stretch, the unit, what it still needs.
struct Waiting {
  int32_t end, unit;
  int64_t left;
};

// The heap's order: the stretch that ends first on top (the lower unit on a tie).
bool ends_later(const Waiting &a, const Waiting &b) { return a.end != b.end ? a.end > b.end : a.unit > b.unit; }

}  // namespace

bool qrn_flow_demands_met(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_mahdist *mah,
                          qrn_run *run, bool *met) {
  const qrn_matchsets &m = *group->matchsets;
  *met = true;
  if (m.n_t == 0 || m.n_c == 0) return true;
  const bool full = match->optform == qrn_opt_full;
  const int64_t need = full ? 1 : match->kmin;
  const int64_t serves = full ? match->kmaxtreated : 1;
  qrn_ctlorder o;
  bool ok = qrn_ctlorder_open(group, run, &o);
  // After one failure ok stays false and later calls return null, so one test of ok covers every
  // buffer.
  auto get = [&](int64_t bytes) {
    void *b = ok ? qrn_flow_get(run, bytes > 0 ? bytes : 1) : nullptr;
    ok = b != nullptr;
    return b;
  };
  auto *start = static_cast<int32_t *>(get(4 * int64_t{m.n_t}));
  auto *end = static_cast<int32_t *>(get(4 * int64_t{m.n_t}));
  auto *first_at = static_cast<int32_t *>(get(4 * (int64_t{m.n_c} + 1)));  // units by start position
  auto *by_start = static_cast<int32_t *>(get(4 * int64_t{m.n_t}));
  auto *heap = static_cast<Waiting *>(get(static_cast<int64_t>(sizeof(Waiting)) * m.n_t));
  auto *served = static_cast<Waiting *>(get(static_cast<int64_t>(sizeof(Waiting)) * serves));
  if (ok) {
    // Each unit's stretch of allowed controls.
    void *trt = work->uf[qrn_uf_treat];
    const qrn_recview &t = work->trtview;
    qvufreset(trt, qvuf_rewind);
    auto allowed = [&](int32_t position) {
      const int32_t k = o.order[position];
      double d = 0;
      return m.ctl_inregion[k] && qrn_pair_distance(match, group, work, mah, k, &d) == 0;
    };
    for (int32_t i = 0; i < m.n_t; ++i) {
      // Read before any skip, so that record i stays in step with index i.
      qrn_read_exact(trt, t.buffer, t.length);
      start[i] = -1;
      int32_t first = 0, last = -1;
      if (*t.slot[qrn_trt_status] < 0.5 || !qrn_ctlorder_window(match, group, work, &o, &first, &last)) continue;
      while (first <= last && !allowed(first)) ++first;
      while (last >= first && !allowed(last)) --last;
      // With no allowed control left, start stays -1 and the unit makes no demand.
      if (first > last) continue;
      start[i] = first;
      end[i] = last;
      ++first_at[first + 1];
    }
    for (int32_t p = 0; p < m.n_c; ++p) first_at[p + 1] += first_at[p];
    for (int32_t i = 0; i < m.n_t; ++i) {
      if (start[i] >= 0) by_start[first_at[start[i]]++] = i;
    }
    // Filling moved each bucket's start to its end, so a shift by one restores the starts: for
    // units starting at 0, 0 and 2 of three controls, 2,2,3,3 becomes 0,2,2,3.
    for (int32_t p = m.n_c; p > 0; --p) first_at[p] = first_at[p - 1];
    first_at[0] = 0;
    // The sweep: each control to the waiting units whose stretches end first, one unit each.
    int64_t waiting = 0;
    for (int32_t p = 0; p < m.n_c && *met; ++p) {
      for (int32_t x = first_at[p]; x < first_at[p + 1]; ++x) {
        heap[waiting++] = Waiting{end[by_start[x]], by_start[x], need};
        std::push_heap(heap, heap + waiting, ends_later);
      }
      *met = waiting == 0 || heap[0].end >= p;
      int64_t given = 0;
      // Units served are held out of the heap until this control is spent, or one unit could take
      // it twice.
      while (*met && given < serves && waiting > 0) {
        std::pop_heap(heap, heap + waiting, ends_later);
        served[given] = heap[--waiting];
        --served[given++].left;
      }
      for (int64_t g = 0; g < given; ++g) {
        if (served[g].left == 0) continue;
        heap[waiting++] = served[g];
        std::push_heap(heap, heap + waiting, ends_later);
      }
    }
    // The check inside the loop never sees stretches that end at the last control. Two units
    // needing 2 each from the same three controls, each serving one, leave one waiting here.
    if (waiting > 0) *met = false;
  }
  for (void *b : {static_cast<void *>(start), static_cast<void *>(end), static_cast<void *>(first_at),
                  static_cast<void *>(by_start), static_cast<void *>(heap), static_cast<void *>(served)}) {
    qrn_flow_give(run, b);
  }
  qrn_ctlorder_close(run, &o);
  return ok;
}
