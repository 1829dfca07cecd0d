#include "zuv/graphics/box_stats.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace zuv::graphics {

double weighted_quantile(const std::vector<WeightedValue> &sorted, double p) {
  double total = 0;
  for (const WeightedValue &v : sorted) total += v.w;
  const double target = p * total, eps = 1e-12 * total;
  double cum = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    cum += sorted[i].w;
    if (cum < target - eps) continue;
    // Where the distribution reaches p exactly at this value, the quantile lies midway to the next.
    if (std::fabs(cum - target) <= eps && i + 1 < sorted.size()) return (sorted[i].x + sorted[i + 1].x) / 2;
    return sorted[i].x;
  }
  return sorted.back().x;
}

std::optional<BoxStats> box_stats(std::vector<WeightedValue> values) { return box_stats_in_place(values); }

namespace {

// Tukey's whiskers and the distinct values beyond them, in the order of the values given.
void whiskers(const std::vector<WeightedValue> &values, BoxStats &s) {
  const double iqr = s.q3 - s.q1, lo_fence = s.q1 - 1.5 * iqr, hi_fence = s.q3 + 1.5 * iqr;
  s.whisker_lo = s.q1;
  s.whisker_hi = s.q3;
  for (const WeightedValue &v : values) {
    if (v.x < lo_fence || v.x > hi_fence) {
      if (s.outliers.empty() || s.outliers.back() != v.x) s.outliers.push_back(v.x);
      continue;
    }
    s.whisker_lo = std::min(s.whisker_lo, v.x);
    s.whisker_hi = std::max(s.whisker_hi, v.x);
  }
}

// The p-quantile of weighted_quantile without sorting: the smallest value v at which the weight
// of the values up to v reaches p of the total. Ties sorted by weight reach it inside their run
// unless only the heaviest of them does; then, where the weight up to v equals p of the total,
// the quantile lies midway to the next value. Each round parts the values left around a pivot
// into those below, equal and above, and goes on in the part that holds v.
double selected_quantile(std::vector<WeightedValue> &values, double total, double p) {
  const double target = p * total, eps = 1e-12 * total;
  auto lo = values.begin(), hi = values.end();
  double below = 0;                                         // the weight of the values before lo
  double above = std::numeric_limits<double>::quiet_NaN();  // the least value past hi, if any
  while (lo != hi) {
    const double pivot = std::next(lo, (hi - lo) / 2)->x;
    const auto less_end = std::partition(lo, hi, [pivot](const WeightedValue &v) { return v.x < pivot; });
    const auto equal_end = std::partition(less_end, hi, [pivot](const WeightedValue &v) { return v.x == pivot; });
    double less = 0, equal = 0, heaviest = 0;
    for (auto it = lo; it != less_end; ++it) less += it->w;
    for (auto it = less_end; it != equal_end; ++it) {
      equal += it->w;
      heaviest = std::max(heaviest, it->w);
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
      for (auto it = equal_end; it != hi; ++it) next = std::isnan(next) ? it->x : std::min(next, it->x);
      return std::isnan(next) ? pivot : (pivot + next) / 2;
    }
    below = through;
    lo = equal_end;
  }
  // Rounding left the target past the last value: the largest one.
  double largest = values.front().x;
  for (const WeightedValue &v : values) largest = std::max(largest, v.x);
  return largest;
}

}  // namespace

BoxStats sorted_box_stats(std::vector<WeightedValue> &values) {
  // Ties in the order of their weights: the statistics do not depend on the order rows came in.
  std::sort(values.begin(), values.end(),
            [](const WeightedValue &a, const WeightedValue &b) { return a.x < b.x || (a.x == b.x && a.w < b.w); });
  BoxStats s;
  s.q1 = weighted_quantile(values, 0.25);
  s.median = weighted_quantile(values, 0.5);
  s.q3 = weighted_quantile(values, 0.75);
  double sum = 0;
  for (const WeightedValue &v : values) {
    s.weight += v.w;
    sum += v.w * v.x;
  }
  s.mean = sum / s.weight;
  whiskers(values, s);
  return s;
}

BoxStats selection_box_stats(std::vector<WeightedValue> &values) {
  BoxStats s;
  double sum = 0;
  for (const WeightedValue &v : values) {
    s.weight += v.w;
    sum += v.w * v.x;
  }
  s.mean = sum / s.weight;
  s.q1 = selected_quantile(values, s.weight, 0.25);
  s.median = selected_quantile(values, s.weight, 0.5);
  s.q3 = selected_quantile(values, s.weight, 0.75);
  const double iqr = s.q3 - s.q1, lo_fence = s.q1 - 1.5 * iqr, hi_fence = s.q3 + 1.5 * iqr;
  // The values beyond the fences are few: only they are sorted.
  const auto inside_end = std::partition(values.begin(), values.end(),
                                         [&](const WeightedValue &v) { return !(v.x < lo_fence || v.x > hi_fence); });
  std::sort(inside_end, values.end(), [](const WeightedValue &a, const WeightedValue &b) { return a.x < b.x; });
  whiskers(values, s);
  return s;
}

std::optional<BoxStats> box_stats_in_place(std::vector<WeightedValue> &values) {
  std::erase_if(values, [](const WeightedValue &v) { return !std::isfinite(v.x) || !std::isfinite(v.w) || v.w <= 0; });
  if (values.empty()) return std::nullopt;
  return values.size() > kSortedBoxValues ? selection_box_stats(values) : sorted_box_stats(values);
}

}  // namespace zuv::graphics
