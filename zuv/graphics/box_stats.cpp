#include "zuv/graphics/box_stats.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace zuv::graphics {
namespace {

// How the algorithms read a value and its weight: from a pair, or from a value whose weight all
// the values of its box share. Both read the same numbers in the same order, so a box gets the
// same statistics bit for bit whichever way it was kept.
struct EachWeighted {
  static double x(const WeightedValue &v) { return v.x; }
  static double w(const WeightedValue &v) { return v.w; }
  // Ties in the order of their weights: the statistics do not depend on the order rows came in.
  static bool less(const WeightedValue &a, const WeightedValue &b) { return a.x < b.x || (a.x == b.x && a.w < b.w); }
};
struct OneWeight {
  double weight;
  static double x(double v) { return v; }
  double w(double) const { return weight; }
  static bool less(double a, double b) { return a < b; }
};

template <class Values, class Read>
double quantile_of_sorted(const Values &sorted, const Read &read, double p) {
  double total = 0;
  for (const auto &v : sorted) total += read.w(v);
  const double target = p * total, eps = 1e-12 * total;
  double cum = 0;
  for (auto it = sorted.begin(); it != sorted.end(); ++it) {
    cum += read.w(*it);
    if (cum < target - eps) continue;
    // Where the distribution reaches p exactly at this value, the quantile lies midway to the next.
    const auto next = std::next(it);
    if (std::fabs(cum - target) <= eps && next != sorted.end()) return (read.x(*it) + read.x(*next)) / 2;
    return read.x(*it);
  }
  return read.x(sorted.back());
}

// Tukey's whiskers and the distinct values beyond them, in the order of the values given.
template <class Values, class Read>
void whiskers(const Values &values, const Read &read, BoxStats &s) {
  const double iqr = s.q3 - s.q1, lo_fence = s.q1 - 1.5 * iqr, hi_fence = s.q3 + 1.5 * iqr;
  s.whisker_lo = s.q1;
  s.whisker_hi = s.q3;
  for (const auto &v : values) {
    const double x = read.x(v);
    if (x < lo_fence || x > hi_fence) {
      if (s.outliers.empty() || s.outliers.back() != x) s.outliers.push_back(x);
      continue;
    }
    s.whisker_lo = std::min(s.whisker_lo, x);
    s.whisker_hi = std::max(s.whisker_hi, x);
  }
}

// The p-quantile of weighted_quantile without sorting: the smallest value v at which the weight
// of the values up to v reaches p of the total. Ties sorted by weight reach it inside their run
// unless only the heaviest of them does; then, where the weight up to v equals p of the total,
// the quantile lies midway to the next value. Each round parts the values left around a pivot
// into those below, equal and above, and goes on in the part that holds v.
template <class Values, class Read>
double selected_quantile(Values &values, const Read &read, double total, double p) {
  const double target = p * total, eps = 1e-12 * total;
  auto lo = values.begin(), hi = values.end();
  double below = 0;                                         // the weight of the values before lo
  double above = std::numeric_limits<double>::quiet_NaN();  // the least value past hi, if any
  while (lo != hi) {
    const double pivot = read.x(*std::next(lo, (hi - lo) / 2));
    const auto less_end = std::partition(lo, hi, [&](const auto &v) { return read.x(v) < pivot; });
    const auto equal_end = std::partition(less_end, hi, [&](const auto &v) { return read.x(v) == pivot; });
    double less = 0, equal = 0, heaviest = 0;
    for (auto it = lo; it != less_end; ++it) less += read.w(*it);
    for (auto it = less_end; it != equal_end; ++it) {
      equal += read.w(*it);
      heaviest = std::max(heaviest, read.w(*it));
    }
    if (below + less >= target - eps && less_end != lo) {
      hi = less_end;
      above = pivot;
      continue;
    }
    const double through = below + less + equal;
    if (through >= target - eps) {
      const bool reached_by_heaviest = through - heaviest < target - eps;
      if (!reached_by_heaviest || std::fabs(through - target) > eps) return pivot;
      double next = above;
      for (auto it = equal_end; it != hi; ++it) next = std::isnan(next) ? read.x(*it) : std::min(next, read.x(*it));
      return std::isnan(next) ? pivot : (pivot + next) / 2;
    }
    below = through;
    lo = equal_end;
  }
  // Rounding left the target past the last value: the largest one.
  double largest = read.x(values.front());
  for (const auto &v : values) largest = std::max(largest, read.x(v));
  return largest;
}

template <class Values, class Read>
BoxStats sorted_stats(Values &values, const Read &read) {
  std::sort(values.begin(), values.end(), [&](const auto &a, const auto &b) { return read.less(a, b); });
  BoxStats s;
  s.q1 = quantile_of_sorted(values, read, 0.25);
  s.median = quantile_of_sorted(values, read, 0.5);
  s.q3 = quantile_of_sorted(values, read, 0.75);
  double sum = 0;
  for (const auto &v : values) {
    s.weight += read.w(v);
    sum += read.w(v) * read.x(v);
  }
  s.mean = sum / s.weight;
  whiskers(values, read, s);
  return s;
}

template <class Values, class Read>
BoxStats selection_stats(Values &values, const Read &read) {
  BoxStats s;
  double sum = 0;
  for (const auto &v : values) {
    s.weight += read.w(v);
    sum += read.w(v) * read.x(v);
  }
  s.mean = sum / s.weight;
  s.q1 = selected_quantile(values, read, s.weight, 0.25);
  s.median = selected_quantile(values, read, s.weight, 0.5);
  s.q3 = selected_quantile(values, read, s.weight, 0.75);
  const double iqr = s.q3 - s.q1, lo_fence = s.q1 - 1.5 * iqr, hi_fence = s.q3 + 1.5 * iqr;
  // The values beyond the fences are few: only they are sorted.
  const auto inside_end = std::partition(
      values.begin(), values.end(), [&](const auto &v) { return !(read.x(v) < lo_fence || read.x(v) > hi_fence); });
  std::sort(inside_end, values.end(), [&](const auto &a, const auto &b) { return read.x(a) < read.x(b); });
  whiskers(values, read, s);
  return s;
}

bool counts(double x, double w) { return std::isfinite(x) && std::isfinite(w) && w > 0; }

template <class Values, class Read>
std::optional<BoxStats> stats_in_place(Values &values, const Read &read) {
  std::erase_if(values, [&](const auto &v) { return !counts(read.x(v), read.w(v)); });
  if (values.empty()) return std::nullopt;
  return values.size() > kSortedBoxValues ? selection_stats(values, read) : sorted_stats(values, read);
}

}  // namespace

double weighted_quantile(const std::vector<WeightedValue> &sorted, double p) {
  return quantile_of_sorted(sorted, EachWeighted{}, p);
}

std::optional<BoxStats> box_stats(std::vector<WeightedValue> values) { return box_stats_in_place(values); }

BoxStats sorted_box_stats(std::vector<WeightedValue> &values) { return sorted_stats(values, EachWeighted{}); }

BoxStats selection_box_stats(std::vector<WeightedValue> &values) { return selection_stats(values, EachWeighted{}); }

std::optional<BoxStats> box_stats_in_place(std::vector<WeightedValue> &values) {
  return stats_in_place(values, EachWeighted{});
}

std::optional<BoxStats> box_stats_in_place(std::vector<double> &values, double weight) {
  return stats_in_place(values, OneWeight{weight});
}

}  // namespace zuv::graphics
