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
// The same, reordering the values in place (and leaving out those that do not count). A box of
// at most kSortedBoxValues values is sorted; a larger one is searched instead (selection_box_stats).
std::optional<BoxStats> box_stats_in_place(std::vector<WeightedValue> &values);
// The same of values that all have one weight: what the values paired with it give, bit for bit.
std::optional<BoxStats> box_stats_in_place(std::vector<double> &values, double weight);

inline constexpr size_t kSortedBoxValues = 50000;

// The statistics of the two ways, each reordering the values that count (none of them may be
// left out): after a sort of the values, as a small box has them, and from searches of the values
// that take a few passes over them whatever their number. They find the same quartiles, whiskers
// and outliers; the sums of the mean and the weight may differ in their last bits.
BoxStats sorted_box_stats(std::vector<WeightedValue> &values);
BoxStats selection_box_stats(std::vector<WeightedValue> &values);

}  // namespace zuv::graphics
