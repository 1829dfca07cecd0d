#include "analysis/match/full_stars.h"

#include <algorithm>

#include "analysis/match/pricing.h"
#include "analysis/match/sets.h"
#include "analysis/match/walk.h"
#include "base/services.h"
#include "host/files.h"
#include "state/blockread.h"

namespace {

// Two distances that tie on the solver's grid differ by their rounding alone (0.55 - 0.53 and
// 0.57 - 0.55 are two doubles): a treated unit moves to a control at most this far, so that
// the total stays within rounding of the optimum.
double tie_limit(double d) { return d + (1 + d) * 1e-12; }

// The most other controls a unit may move to that are kept for it: on scores with few distinct
// values a unit ties with a good part of the controls, and a merge needs only a few with room.
constexpr int64_t kMostCandidates = 64;

// The arrays of one repair, from the run's pool.
struct Repair {
  qrn_run *run = nullptr;
  bool ok = true;
  template <typename T>
  T *get(int64_t count) {
    void *b = ok ? qrn_flow_get(run, static_cast<int64_t>(sizeof(T)) * (count > 0 ? count : 1)) : nullptr;
    ok = b != nullptr;
    return static_cast<T *>(b);
  }
  void give(void *b) { qrn_flow_give(run, b); }
};

// The pairs by distance, the longest first (and by their order on a tie): a pair that may go
// goes before a shorter one, so the total falls where a pair of the optimum's ties is longer
// than the solver's grid shows.
int64_t *longest_first(Repair &r, const qrn_pairarcs &a) {
  auto *order = r.get<int64_t>(a.n);
  if (order == nullptr) return nullptr;
  for (int64_t j = 0; j < a.n; ++j) order[j] = j;
  std::stable_sort(order, order + a.n, [&](int64_t x, int64_t y) { return a.cost[x] > a.cost[y]; });
  return order;
}

// Sets of one control each that give their treated units to other such sets, each unit to a
// control at no more distance with room for it, until the controls matched are N. A set goes
// whole or not at all, the smallest first.
class Merges {
 public:
  Merges(Repair &r, qrn_pairarcs &a, int32_t n_t, int32_t n_c, int32_t *load, const uint8_t *dropped)
      : r_(r), a_(a), n_t_(n_t), n_c_(n_c), load_(load) {
    own_ = r.get<int64_t>(n_t);
    head_ = r.get<int64_t>(n_c);
    next_ = r.get<int64_t>(a.n);
    extra_ = r.get<int32_t>(n_c);
    first_ = r.get<int64_t>(int64_t{n_t} + 1);
    if (!r.ok) return;
    for (int32_t i = 0; i < n_t; ++i) own_[i] = -1;
    for (int32_t k = 0; k < n_c; ++k) head_[k] = -1;
    for (int64_t j = 0; j < a.n; ++j) {
      if (dropped[j]) continue;
      own_[a.trt[j]] = j;
      next_[j] = head_[a.ctl[j]];
      head_[a.ctl[j]] = j;
    }
  }
  ~Merges() {
    for (void *b : {static_cast<void *>(own_), static_cast<void *>(head_), static_cast<void *>(next_),
                    static_cast<void *>(extra_), static_cast<void *>(first_)}) {
      r_.give(b);
    }
    qrn_pairs_free(r_.run, &cand_);
  }

  // Each matched treated unit's other matched controls within the tie of its own distance, by
  // unit: one pass over the treated records.
  void gather(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
              qrn_mahdist *mah) {
    if (!r_.ok) return;
    double *scale = qrn_walk_scale_open(match, group, r_.run);
    if (match->stat != qrn_stat_mah && scale == nullptr) {
      r_.ok = false;
      return;
    }
    void *trt = work->uf[qrn_uf_treat];
    const qrn_recview &t = work->trtview;
    qvufreset(trt, qvuf_rewind);
    for (int32_t i = 0; i < n_t_ && r_.ok; ++i) {
      qrn_read_exact(trt, t.buffer, t.length);
      first_[i] = cand_.n;
      if (own_[i] < 0) continue;
      const int32_t own = a_.ctl[own_[i]];
      const double limit = tie_limit(a_.cost[own_[i]]);
      qrn_walk_pairs(match, streams, group, work, scale, [&](int32_t k, double e) {
        if (scale != nullptr && e > limit) return qrn_walk::end_side;
        double d = 0;
        if (k == own || load_[k] == 0 || qrn_pair_distance(match, group, work, mah, k, &d) != 0 || d > limit)
          return qrn_walk::go_on;
        r_.ok = qrn_pairs_append(r_.run, &cand_, i, k, d);
        return r_.ok && cand_.n - first_[i] < kMostCandidates ? qrn_walk::go_on : qrn_walk::end_walk;
      });
    }
    first_[n_t_] = cand_.n;
    qrn_walk_scale_close(r_.run, scale);
  }

  // Merges sets while more than n controls are matched; the controls matched afterwards.
  int64_t run(int64_t matched, int64_t n, int64_t kmaxtreated) {
    if (!r_.ok) return matched;
    auto *sets = r_.get<int32_t>(n_c_);
    auto *plan = r_.get<int64_t>(kmaxtreated);  // the pairs of a set, then their new controls
    auto *to = r_.get<int32_t>(kmaxtreated);
    auto *to_d = r_.get<double>(kmaxtreated);
    if (!r_.ok) return matched;
    int32_t count = 0;
    for (int32_t k = 0; k < n_c_; ++k) {
      if (load_[k] > 0) sets[count++] = k;
    }
    std::stable_sort(sets, sets + count, [&](int32_t x, int32_t y) { return load_[x] < load_[y]; });
    for (int32_t s = 0; s < count && matched > n; ++s) {
      const int32_t from = sets[s];
      int32_t moves = 0;
      bool placed = true;
      for (int64_t j = head_[from]; j >= 0 && placed; j = next_[j]) {
        const int32_t i = a_.trt[j];
        int32_t best = -1;
        double best_d = 0;
        for (int64_t q = first_[i]; q < first_[i + 1]; ++q) {
          const int32_t k = cand_.ctl[q];
          if (k == from || load_[k] == 0 || load_[k] + extra_[k] >= kmaxtreated) continue;
          if (best < 0 || cand_.cost[q] < best_d || (cand_.cost[q] == best_d && k < best)) {
            best = k;
            best_d = cand_.cost[q];
          }
        }
        placed = best >= 0;
        if (!placed) break;
        ++extra_[best];
        plan[moves] = j;
        to[moves] = best;
        to_d[moves++] = best_d;
      }
      for (int32_t x = 0; x < moves; ++x) --extra_[to[x]];
      if (!placed) continue;
      for (int32_t x = 0; x < moves; ++x) {
        const int64_t j = plan[x];
        a_.ctl[j] = to[x];
        a_.cost[j] = to_d[x];
        next_[j] = head_[to[x]];
        head_[to[x]] = j;
        ++load_[to[x]];
      }
      head_[from] = -1;
      load_[from] = 0;
      --matched;
    }
    for (void *b :
         {static_cast<void *>(sets), static_cast<void *>(plan), static_cast<void *>(to), static_cast<void *>(to_d)}) {
      r_.give(b);
    }
    return matched;
  }

 private:
  Repair &r_;
  qrn_pairarcs &a_;
  int32_t n_t_, n_c_;
  int32_t *load_;
  int64_t *own_ = nullptr;    // n_t: the unit's one pair, or -1
  int64_t *head_ = nullptr;   // n_c: the first pair of the control's set, or -1
  int64_t *next_ = nullptr;   // per pair: the next pair of its control's set
  int32_t *extra_ = nullptr;  // n_c: the units a set's plan would bring to the control
  int64_t *first_ = nullptr;  // n_t + 1: the unit's candidates in cand_
  qrn_pairarcs cand_;
};

}  // namespace

bool qrn_full_stars(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                    qrn_mahdist *mah, qrn_run *run, qrn_pairarcs *carried, qrn_flowtarget *target) {
  if (qrn_flow_ctl_spill(match) == 0) return true;
  const qrn_matchsets &m = *group->matchsets;
  qrn_pairarcs &a = *carried;
  Repair r{run};
  auto *deg_t = r.get<int32_t>(m.n_t);
  auto *deg_c = r.get<int32_t>(m.n_c);
  auto *dropped = r.get<uint8_t>(a.n);
  int64_t *order = r.ok ? longest_first(r, a) : nullptr;
  if (r.ok) {
    for (int64_t j = 0; j < a.n; ++j) ++deg_t[a.trt[j]], ++deg_c[a.ctl[j]];
    // A pair between a treated unit and a control that each keep another is in no star. Without
    // it both still have a pair, and the flow it carried goes to the balance node instead: a
    // flow of the network at no more cost, so one of the optimum's ties. One pass leaves none,
    // as the counts only fall.
    for (int64_t x = 0; x < a.n; ++x) {
      const int64_t j = order[x];
      if (deg_t[a.trt[j]] < 2 || deg_c[a.ctl[j]] < 2) continue;
      dropped[j] = 1;
      --deg_t[a.trt[j]];
      --deg_c[a.ctl[j]];
    }
    // Beyond N, a control that is one of several of its treated unit can go: its sink unit,
    // if it had one, passes to a control that had none, again a flow at no more cost.
    int64_t matched = 0;
    for (int32_t k = 0; k < m.n_c; ++k) matched += deg_c[k] > 0;
    for (int64_t x = 0; x < a.n && matched > target->N; ++x) {
      const int64_t j = order[x];
      if (dropped[j] || deg_t[a.trt[j]] < 2 || deg_c[a.ctl[j]] != 1) continue;
      dropped[j] = 1;
      --deg_t[a.trt[j]];
      --deg_c[a.ctl[j]];
      --matched;
    }
    // Still beyond N, every set has one control (a treated unit with several would have lost
    // one), and only merging sets can lower the count.
    if (matched > target->N) {
      Merges merges(r, a, m.n_t, m.n_c, deg_c, dropped);
      merges.gather(match, streams, group, work, mah);
      matched = merges.run(matched, target->N, match->kmaxtreated);
    }
    if (r.ok && matched > target->N) target->raise_to(run, matched);
  }
  if (r.ok) {
    int64_t kept = 0;
    for (int64_t j = 0; j < a.n; ++j) {
      if (dropped[j]) continue;
      a.trt[kept] = a.trt[j];
      a.ctl[kept] = a.ctl[j];
      a.cost[kept++] = a.cost[j];
    }
    a.n = kept;
  }
  for (void *b : {static_cast<void *>(deg_t), static_cast<void *>(deg_c), static_cast<void *>(dropped),
                  static_cast<void *>(order)}) {
    r.give(b);
  }
  return r.ok && qrn_pairs_sort(run, carried);
}
