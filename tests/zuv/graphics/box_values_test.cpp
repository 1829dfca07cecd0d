// A box's values kept as they come: whether they keep one weight for all or a weight each, and
// wherever that changes, they give the statistics of the same values and weights as pairs, to
// the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "host/missing.h"
#include "tests/zuv/graphics/same_box_stats.h"
#include "zuv/graphics/box_values.h"

namespace zuv::graphics::test {
namespace {

void expect_same(const std::optional<BoxStats> &want, const std::optional<BoxStats> &got, const char *name) {
  ASSERT_EQ(want.has_value(), got.has_value()) << name;
  if (want) expect_same_box_stats(*want, *got, name);
}

TEST(BoxValues, OneWeightOrAWeightEachGiveTheStatisticsOfThePairs) {
  const double dot = standard_missing();
  struct Case {
    const char *name;
    size_t n;
    double (*weight)(size_t i, std::mt19937_64 &random);
  };
  const Case table[] = {
      {"weight 1, sorted", 2000, [](size_t, std::mt19937_64 &) { return 1.0; }},
      {"weight 1, searched", kSortedBoxValues + 7, [](size_t, std::mt19937_64 &) { return 1.0; }},
      {"one fractional weight, searched", kSortedBoxValues * 2, [](size_t, std::mt19937_64 &) { return 0.37; }},
      // The values kept alone become pairs when the second weight comes, late or at once.
      {"a second weight late", kSortedBoxValues + 1000,
       [](size_t i, std::mt19937_64 &) { return i < kSortedBoxValues ? 1.0 : 2.0; }},
      {"weights of their own", 3000, [](size_t, std::mt19937_64 &r) { return 0.5 + double(r() % 7); }},
      // Weights that do not count: a missing or a zero first weight, and rows among the rest.
      {"missing first", 500, [](size_t i, std::mt19937_64 &) { return i == 0 ? standard_missing() : 1.0; }},
      {"zero first", 500, [](size_t i, std::mt19937_64 &) { return i == 0 ? 0.0 : 1.0; }},
      {"negative and zero among them", 800,
       [](size_t i, std::mt19937_64 &) { return i % 97 == 5   ? -1.0
                                                : i % 89 == 3 ? -0.0
                                                              : 1.0; }},
      {"none counts", 40, [](size_t, std::mt19937_64 &) { return 0.0; }},
  };
  for (const Case &c : table) {
    std::mt19937_64 random(c.n);
    BoxValues kept;
    std::vector<WeightedValue> pairs;
    for (size_t i = 0; i < c.n; ++i) {
      // Ties, tails on both sides, a missing value and a signed zero among them.
      double x = std::round(std::normal_distribution<double>(0, 1)(random) * 300) / 100;
      if (i % 1000 == 17) x = 40 + double(i % 3);
      if (i % 1013 == 11) x = dot;
      if (i % 777 == 1) x = -0.0;
      const double w = c.weight(i, random);
      kept.add(x, w);
      pairs.push_back({x, w});
    }
    EXPECT_EQ(c.n, kept.size()) << c.name;
    expect_same(box_stats(pairs), kept.take_stats(), c.name);
  }
  BoxValues empty;
  EXPECT_FALSE(empty.take_stats());
}

}  // namespace
}  // namespace zuv::graphics::test
