#include "zuv/graphics/box_values.h"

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

std::optional<BoxStats> BoxValues::stats() {
  return one_weight_ ? box_stats_in_place(values_, weight_) : box_stats_in_place(pairs_);
}

}  // namespace zuv::graphics
