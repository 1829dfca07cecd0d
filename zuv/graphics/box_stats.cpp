#include "zuv/graphics/box_stats.h"

#include <algorithm>
#include <cmath>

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

std::optional<BoxStats> box_stats_in_place(std::vector<WeightedValue> &values) {
  std::erase_if(values, [](const WeightedValue &v) { return !std::isfinite(v.x) || !std::isfinite(v.w) || v.w <= 0; });
  if (values.empty()) return std::nullopt;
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
  return s;
}

}  // namespace zuv::graphics
