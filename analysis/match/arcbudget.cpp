// Counting in O((n_t + n_c) log n_c): each treated unit's stretch of the controls ordered by
// group and score (ctlorder.h), and the controls of the region in it as a difference of
// running counts.
#include "analysis/match/arcbudget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "analysis/match/ctlorder.h"
#include "analysis/match/flowhost.h"
#include "analysis/match/sets.h"
#include "analysis/match/threads.h"
#include "analysis/match/windows.h"
#include "base/macrovar.h"
#include "base/messages.h"
#include "base/services.h"
#include "host/files.h"
#include "state/blockread.h"
#include "state/runpool.h"

namespace {

// Treated records read at a time for the count: a few megabytes, and enough units that the
// threads share each slab's windows.
constexpr int32_t kCountSlab = 1 << 16;

// Megabytes, or gigabytes to a tenth, rounded up for what is needed and down for what there
// is, so that a network refused never reads as fitting.
std::string memory_text(double bytes, bool up) {
  char text[32];
  const auto rounded = [up](double x) { return up ? std::ceil(x) : std::floor(x); };
  const double gb = bytes / (1024.0 * 1024.0 * 1024.0);
  if (gb >= 1)
    std::snprintf(text, sizeof text, "%.1f GB", rounded(gb * 10) / 10);
  else
    std::snprintf(text, sizeof text, "%.0f MB", rounded(bytes / (1024.0 * 1024.0)));
  return text;
}

// The test switch's most pairs solved whole, or -1 when it is not set.
int64_t switch_most_pairs() {
  static constexpr char kSwitch[] = "_testflowwholemost";
  double value = 0;
  if (!zmacronum(kSwitch, sizeof kSwitch - 1, &value) || value < 0) return -1;
  return static_cast<int64_t>(value);
}

// The most pairs solved whole: qrn_whole_most_pairs, or the test switch's number.
int64_t whole_most_pairs() {
  const int64_t most = switch_most_pairs();
  return most < 0 ? qrn_whole_most_pairs : most;
}

// The bytes the step may use.
double step_memory() { return static_cast<double>(qvmemkb(nullptr)) * 1024.0; }

// Whether a Mahalanobis network of `copies` arcs per pair fits easily: within a quarter of the
// memory the step may use.
bool mah_fits(int64_t pairs, int64_t copies, int64_t bytes_per_arc) {
  const double need = static_cast<double>(copies) * static_cast<double>(pairs) * static_cast<double>(bytes_per_arc);
  return need <= step_memory() / 4;
}

}  // namespace

extern "C" {

bool qrn_count_pairs(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_run *run, int64_t *pairs) {
  const qrn_matchsets &m = *group->matchsets;
  *pairs = 0;
  if (m.n_c == 0) return true;
  const qrn_recview &t = work->trtview;
  // The treated records a slab at a time, their windows found on the threads.
  const int32_t slab = std::max(1, std::min(m.n_t, kCountSlab));
  qrn_ctlorder o;
  auto *before = static_cast<int64_t *>(qrn_flow_get(run, 8 * (int64_t{m.n_c} + 1)));
  auto *rows = static_cast<uint8_t *>(qrn_flow_get(run, int64_t{t.length} * slab));
  auto *first = static_cast<int32_t *>(qrn_flow_get(run, 4 * int64_t{slab}));
  auto *last = static_cast<int32_t *>(qrn_flow_get(run, 4 * int64_t{slab}));
  bool ok =
      before != nullptr && rows != nullptr && first != nullptr && last != nullptr && qrn_ctlorder_open(group, run, &o);
  if (ok) {
    for (int32_t j = 0; j < m.n_c; ++j) before[j + 1] = before[j] + (m.ctl_inregion[o.order[j]] ? 1 : 0);
    void *trt = work->uf[qrn_uf_treat];
    qvufreset(trt, qvuf_rewind);
    const int32_t threads = qrn_match_threads();
    for (int32_t from = 0; from < m.n_t && ok; from += slab) {
      const int32_t n = std::min(slab, m.n_t - from);
      for (int32_t j = 0; j < n; ++j) qrn_read_exact(trt, rows + int64_t{j} * t.length, t.length);
      ok = qrn_ctlorder_windows(match, group, work, &o, rows, n, threads, first, last);
      for (int32_t j = 0; j < n && ok; ++j) {
        if (first[j] >= 0) *pairs += before[last[j] + 1] - before[first[j]];
      }
    }
  }
  for (void *b : {static_cast<void *>(before), static_cast<void *>(rows), static_cast<void *>(first),
                  static_cast<void *>(last)}) {
    qrn_flow_give(run, b);
  }
  qrn_ctlorder_close(run, &o);
  return ok;
}

bool qrn_network_fits(qrn_run *run, int64_t arcs, int64_t bytes_per_arc, int64_t extra) {
  const double need = static_cast<double>(arcs) * static_cast<double>(bytes_per_arc) + static_cast<double>(extra);
  const double room = step_memory();
  if (need <= room) return true;
  const std::string needed = memory_text(need, true), allowed = memory_text(room, false);
  qvmsg(kCat, msg_network_too_large, static_cast<double>(arcs), needed.c_str(), allowed.c_str());
  qrn_run_warned(run);
  qvmemrefused();  // a group given up for memory fails the step, as after a failed allocation
  return false;
}

bool qrn_mah_whole(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_run *run, int64_t copies,
                   int64_t bytes_per_arc) {
  if (match->stat != qrn_stat_mah) return false;
  int64_t count = 0;
  const int64_t most = switch_most_pairs();
  return qrn_count_pairs(match, group, work, run, &count) && mah_fits(count, copies, bytes_per_arc) &&
         (most < 0 || count <= most);
}

bool qrn_optimal_greedy_start(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_run *run) {
  int64_t count = 0;
  return match->kcontrols == 1 && qrn_count_pairs(match, group, work, run, &count) && count > whole_most_pairs();
}

bool qrn_flow_whole(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_run *run, int64_t *pairs) {
  *pairs = -1;
  int64_t count = 0;
  if (!qrn_count_pairs(match, group, work, run, &count)) return false;
  *pairs = count;
  if (match->stat == qrn_stat_mah) return mah_fits(count, 1, qrn_whole_bytes_per_arc);
  const double need = static_cast<double>(count) * static_cast<double>(qrn_whole_bytes_per_arc);
  return count <= whole_most_pairs() && need <= step_memory();
}

}  // extern "C"
