// Box statistics of weighted values: weighted quantiles (the inverse of the weighted empirical
// distribution, averaged where it is flat at the probability), Tukey's whiskers and the values
// beyond them. With whole-number weights they equal the statistics of the data in which every
// value is repeated as often as its weight says.
#pragma once

#include <optional>
#include <vector>

#include "zuv/graphics/scene.h"

namespace zuv::graphics {

struct WeightedValue {
  double x = 0, w = 0;
};

// The p-quantile of values sorted by x, each with a positive weight.
double weighted_quantile(const std::vector<WeightedValue> &sorted, double p);

// Values with a missing, non-finite, zero or negative weight, or a non-finite value, do not
// count. None when no value counts.
std::optional<BoxStats> box_stats(std::vector<WeightedValue> values);
// The same, sorting the values in place (and leaving out those that do not count), so that
// they are sorted already when asked again.
std::optional<BoxStats> box_stats_in_place(std::vector<WeightedValue> &values);

}  // namespace zuv::graphics
