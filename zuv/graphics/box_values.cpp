#include "zuv/graphics/box_values.h"

#include <vector>

namespace zuv::graphics {

void BoxValues::add(double x, double w) {
  if (one_weight_ && values_.empty()) weight_ = w;
  // A weight equal to the first is the same number (a zero of either sign does not count, and a
  // missing weight is never equal, so it goes on as a pair).
  if (one_weight_ && w == weight_) {
    values_.push_back(x);
    return;
  }
  if (one_weight_) {
    // The values so far become pairs, block by block, so that both are never held whole.
    while (!values_.empty()) {
      pairs_.push_back({values_.front(), weight_});
      values_.pop_front();
    }
    values_.shrink_to_fit();
    one_weight_ = false;
  }
  pairs_.push_back({x, w});
}

namespace {

template <class T>
std::vector<T> moved_to_array(std::deque<T> &blocks) {
  std::vector<T> array;
  array.reserve(blocks.size());
  while (!blocks.empty()) {  // each block goes once copied, so both are never held whole
    array.push_back(blocks.front());
    blocks.pop_front();
  }
  blocks.shrink_to_fit();
  return array;
}

}  // namespace

std::optional<BoxStats> BoxValues::take_stats() {
  if (one_weight_) {
    std::vector<double> values = moved_to_array(values_);
    return box_stats_in_place(values, weight_);
  }
  std::vector<WeightedValue> pairs = moved_to_array(pairs_);
  return box_stats_in_place(pairs);
}

}  // namespace zuv::graphics
