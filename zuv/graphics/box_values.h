// The values of one box as its rows come. A box of a study holds a value of every unit of its
// group, millions of them, so they are kept in blocks (a vector's doubling would hold up to
// twice their room, and three times while it moves), and while every weight is the first one
// (units of weight 1, as most samples are) only the values are kept, at half the room of pairs.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "zuv/graphics/box_stats.h"

namespace zuv::graphics {

class BoxValues {
 public:
  void add(double x, double w);
  size_t size() const { return one_weight_ ? values_.size() : pairs_.size(); }
  // box_stats_in_place of the values and their weights, which go: they are moved into one array
  // for it, block by block, as its passes over them run faster there than across blocks.
  std::optional<BoxStats> take_stats();

 private:
  bool one_weight_ = true;
  double weight_ = 0;          // of every value, while one_weight_
  std::deque<double> values_;  // while one_weight_
  std::deque<WeightedValue> pairs_;
};

}  // namespace zuv::graphics
