// Two box statistics alike to the last bit, as the same values and weights summed in the same
// order give them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "zuv/graphics/scene.h"

namespace zuv::graphics::test {

inline void expect_same_box_stats(const BoxStats &want, const BoxStats &got, const std::string &name) {
  EXPECT_EQ(want.q1, got.q1) << name;
  EXPECT_EQ(want.median, got.median) << name;
  EXPECT_EQ(want.q3, got.q3) << name;
  EXPECT_EQ(want.whisker_lo, got.whisker_lo) << name;
  EXPECT_EQ(want.whisker_hi, got.whisker_hi) << name;
  EXPECT_EQ(want.outliers, got.outliers) << name;
  EXPECT_EQ(want.weight, got.weight) << name;
  EXPECT_EQ(want.mean, got.mean) << name;
}

}  // namespace zuv::graphics::test
