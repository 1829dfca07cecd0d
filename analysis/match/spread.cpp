#include "analysis/match/spread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/match/sets.h"
#include "analysis/match/ties.h"
#include "base/services.h"
#include "host/files.h"
#include "state/blockread.h"

namespace {

// EXACT= values that differ by more than this are other classes (the test of the pair distance).
constexpr double kSameClass = 0.1;

}  // namespace

extern "C" {

void qrn_spread_ties(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, int64_t k, int32_t *trt,
                     int64_t n) {
  const qrn_matchsets &m = *group->matchsets;
  if (k < 2 || n == 0 || match->stat == qrn_stat_mah) return;
  const int32_t n_e = m.n_e;
  // Each treated unit's score and class.
  std::vector<double> ps(static_cast<size_t>(m.n_t)), exact(static_cast<size_t>(m.n_t) * n_e);
  std::vector<uint8_t> in_region(static_cast<size_t>(m.n_t));
  void *file = work->uf[qrn_uf_treat];
  const qrn_recview &t = work->trtview;
  qvufreset(file, qvuf_rewind);
  for (int32_t i = 0; i < m.n_t; ++i) {
    qrn_read_exact(file, t.buffer, t.length);
    ps[i] = *t.slot[qrn_trt_ps];
    in_region[i] = *t.slot[qrn_trt_status] >= 0.5;
    if (n_e > 0) std::memcpy(&exact[size_t(i) * n_e], t.block[qrn_trtb_exact], 8 * size_t(n_e));
  }
  auto same = [&](int32_t a, int32_t b) {
    if (!qrn_tie_same_score(ps[a], ps[b])) return false;
    for (int32_t j = 0; j < n_e; ++j) {
      if (std::fabs(exact[size_t(a) * n_e + j] - exact[size_t(b) * n_e + j]) > kSameClass) return false;
    }
    return true;
  };
  // The pairs of each treated unit, in their order.
  std::vector<std::vector<int64_t>> pairs_of(static_cast<size_t>(m.n_t));
  for (int64_t j = 0; j < n; ++j) pairs_of[trt[j]].push_back(j);
  std::vector<int32_t> members;
  for (int32_t run = 0; run < m.n_t;) {
    int32_t end = run + 1;
    while (end < m.n_t && qrn_tie_same_score(ps[end], ps[run])) ++end;
    std::vector<uint8_t> done(static_cast<size_t>(end - run), 0);
    for (int32_t a = run; a < end; ++a) {
      if (done[a - run] || !in_region[a]) continue;
      members.clear();
      for (int32_t b = a; b < end; ++b) {
        if (!done[b - run] && in_region[b] && same(a, b)) {
          members.push_back(b);
          done[b - run] = 1;
        }
      }
      if (members.size() < 2) continue;
      // Units of one score and class in the region have the same allowed controls.
      int64_t total = 0;
      for (int32_t i : members) total += static_cast<int64_t>(pairs_of[i].size());
      const auto size = static_cast<int64_t>(members.size());
      // Targets: total dealt out one a unit at a time, at most K each.
      std::vector<int64_t> target(members.size(), 0);
      for (int64_t d = 0; d < total; ++d) ++target[d % size];
      std::vector<int64_t> spare;
      for (size_t j = 0; j < members.size(); ++j) {
        auto &own = pairs_of[members[j]];
        while (static_cast<int64_t>(own.size()) > target[j]) {
          spare.push_back(own.back());
          own.pop_back();
        }
      }
      std::sort(spare.begin(), spare.end());
      size_t next = 0;
      for (size_t j = 0; j < members.size(); ++j) {
        auto &own = pairs_of[members[j]];
        while (static_cast<int64_t>(own.size()) < target[j] && next < spare.size()) {
          const int64_t pair = spare[next++];
          trt[pair] = members[j];
          own.push_back(pair);
        }
      }
    }
    run = end;
  }
}

}  // extern "C"
