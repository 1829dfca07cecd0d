// Knot placement of B-spline effects: the boundary knots of each method, given bounds, the
// margin and its growth, a constant or missing range, lists outside the data, multiscale
// levels and percentiles read from sorted work files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/services.h"
#include "design/constructed/knots.h"
#include "host/missing.h"
#include "tests/support/test_host.h"
#include "tests/support/test_pool.h"

namespace {

using zuv::test::TestPool;

// One spline effect over continuous entries with the given ranges.
struct Spline {
  // The descriptors are all added before any address is taken, since a later push_back could move
  // them. Both requested bounds start as missing, so a test gets the default outer knots unless it
  // sets one. The object points into itself and must stay where it was built.
  explicit Spline(std::vector<std::pair<double, double>> ranges, int32_t degree, uint8_t method, int32_t nknots) {
    for (size_t i = 0; i < ranges.size(); ++i) {
      descs.push_back(qvvardesc{});
      descs.back().name = "v";
      descs.back().namelen = 1;
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
      const auto [lo, hi] = ranges[i];
      vars.push_back(zcontvar{&descs[i], lo < hi ? 2 : 1, (hi + lo) / 2, (hi - lo) / 2});
      entries.push_back(static_cast<int32_t>(i));
    }
    design.nvars = static_cast<int32_t>(vars.size());
    design.vars = vars.data();
    opts.spldegree = degree;
    opts.splknotmeth = method;
    opts.splnknots = nknots;
    opts.spllowbound = opts.splhighbound = standard_missing();
    cef.kind = zcef_spline;
    cef.nnum = design.nvars;
    cef.num = entries.data();
    cef.opts = &opts;
  }
  // Only the percentile test supplies a pass; the other methods here place their knots from the
  // range and the options alone.
  int32_t place(zpool *pool, const zknotpass *pass = nullptr) { return zknots(&cef, &design, pool, pass); }
  // Usable only after place has succeeded, since that sets the arrays read here.
  std::vector<double> knots(int32_t i = 0) const {
    return std::vector<double>(opts.splknots[i], opts.splknots[i] + opts.splknotcnt[i]);
  }

  std::vector<qvvardesc> descs;
  std::vector<zcontvar> vars;
  std::vector<int32_t> entries;
  zdesinfo design{};
  zcefdesc opts{};
  zcef cef{};
};

// The lower and upper boundary knots of the range 0 to 4, moved outwards by the margin. They are
// built with the same additions as the placement, so the tests can compare them exactly.
const double a0 = 0 - 1.110223024625157e-13, b4 = 4 + 1.110223024625157e-13;

TEST(Knots, BoundaryKnotsOfEquallySpacedKnots) {
  struct Case {
    const char *what;
    bool repeat;
    double low, high;
    std::vector<double> want;
  };
  const double m = standard_missing();
  // With degree 3 there are three knots on each side of the interior ones. By default the outer
  // two continue the spacing from the unshifted range, giving exactly -1 and -2. Given bounds
  // instead divide the gap to the boundary knot into two steps: from -3 to a0 the middle knot is
  // about -1.5. The bounds 0 and 4 do not reach beyond a0 and b4, so the default applies.
  const Case cases[] = {
      {"the spacing continues", false, m, m, {-2, -1, a0, 1, 2, 3, b4, 5, 6}},
      {"repeated at the boundary", true, m, m, {a0, a0, a0, 1, 2, 3, b4, b4, b4}},
      {"given bounds",
       false,
       -3,
       7,
       {-3, -3 + (a0 + 3) / 2, -3 + 2 * (a0 + 3) / 2, 1, 2, 3, b4, b4 + (7 - b4) / 2, b4 + 2 * (7 - b4) / 2}},
      {"bounds inside the margin are not used", false, 0, 4, {-2, -1, a0, 1, 2, 3, b4, 5, 6}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestPool pool;
    Spline s({{0, 4}}, 3, zknot_equal, 3);
    s.opts.splrangesw = c.repeat;
    s.opts.spllowbound = c.low;
    s.opts.splhighbound = c.high;
    ASSERT_EQ(0, s.place(pool.pool()));
    EXPECT_EQ(c.want, s.knots());
    // Columns are interior knots + degree + 1, here 3 + 3 + 1, while the knots number 3 + 3 + 3.
    EXPECT_EQ(7, s.opts.splcols);
    EXPECT_EQ(7, s.cef.ncols);
    EXPECT_EQ(9, s.opts.spltotknots);
    EXPECT_NE(nullptr, s.opts.splbwork);
    EXPECT_NE(nullptr, s.opts.spldwork);
  }
}

TEST(Knots, DegreeZeroOneAndTwoConstituents) {
  TestPool pool;
  Spline zero({{0, 3}}, 0, zknot_equal, 2);
  ASSERT_EQ(0, zero.place(pool.pool()));
  // Degree 0 has no knot below the interior ones and a single one above, so three knots serve
  // three columns.
  EXPECT_EQ((std::vector<double>{1, 2, 3 + 1.110223024625157e-13}), zero.knots());
  EXPECT_EQ(3, zero.opts.splcols);
  EXPECT_EQ(nullptr, zero.opts.spldwork);

  // Degree 1 with a given upper bound: one right knot at the bound.
  Spline one({{0, 2}, {10, 20}}, 1, zknot_equal, 1);
  // The one bound applies to both constituents: it replaces the upper knot at 2 as well as the one
  // at 20. The lower bound stays missing, so the left knots keep the margin.
  one.opts.splhighbound = 30;
  ASSERT_EQ(0, one.place(pool.pool()));
  EXPECT_EQ((std::vector<double>{0 - 1.110223024625157e-13, 1, 30}), one.knots(0));
  EXPECT_EQ((std::vector<double>{10 - 1.110223024625157e-13, 15, 30}), one.knots(1));
  EXPECT_EQ(3, one.opts.splcols);
  EXPECT_EQ(6, one.cef.ncols);
  EXPECT_EQ(6, one.opts.spltotknots);
}

TEST(Knots, MarginGrowsWithDegreeAndWithLargeValues) {
  TestPool pool;
  // The margin is a hundred times larger from degree 12 than at degree 11. Repeated boundary knots
  // let the first and last knot show it directly.
  for (const auto &[degree, margin] : {std::pair{11, 1.110223024625157e-13}, std::pair{12, 1.110223024625157e-11}}) {
    Spline s({{0, 1}}, degree, zknot_equal, 1);
    s.opts.splrangesw = 1;
    ASSERT_EQ(0, s.place(pool.pool()));
    EXPECT_DOUBLE_EQ(-margin, s.knots()[0]) << degree;
    EXPECT_DOUBLE_EQ(1 + margin, s.knots().back()) << degree;
  }
  // 1e20 minus the margin is 1e20 until the margin reaches about 11102.23.
  Spline big({{1e20, 2e20}}, 3, zknot_equal, 1);
  big.opts.splrangesw = 1;
  ASSERT_EQ(0, big.place(pool.pool()));
  // Doubles near 1e20 are 16384 apart, so a margin below 8192 rounds away, and 11102.23 moves the
  // knot by exactly one double. Near 2e20 the spacing is 32768 and that margin would still vanish,
  // so the upper knot is only required to lie beyond the data.
  EXPECT_EQ(std::nextafter(1e20, 0.0), big.knots()[0]);
  EXPECT_LT(big.knots()[0], 1e20);
  EXPECT_GT(big.knots().back(), 2e20);
}

TEST(Knots, ConstantAndMissingRanges) {
  TestPool pool;
  for (uint8_t method : {zknot_equal, zknot_frac}) {
    Spline s({{2, 2}}, 3, method, 3);
    const std::vector<double> fractions = {0.25, 0.5, 0.75};
    // Only zknot_frac has a use for the fractions; any fraction of a range of width 0 lands on 2.
    s.opts.splvalues = const_cast<double *>(fractions.data());
    ASSERT_EQ(0, s.place(pool.pool()));
    const std::vector<double> k = s.knots();
    ASSERT_EQ(9u, k.size());
    // Positions 0 to 2 and 6 to 8 are the boundary knots. The margin must still separate them from
    // the data, or the constant value would not lie strictly inside.
    for (int32_t j = 3; j < 6; ++j) EXPECT_EQ(2, k[j]) << int(method);
    EXPECT_LT(k[2], 2);
    EXPECT_GT(k[6], 2);
  }
  // A constituent that never had a value: the placement ends, its knots are not numbers.
  Spline none({{0, 0}}, 3, zknot_equal, 2);
  // Arithmetic on the missing value yields NaN and comparisons with NaN are false, so a margin
  // that grows until the knot moves needs an end that does not rely on such a comparison.
  none.vars[0].centre = standard_missing();
  ASSERT_EQ(0, none.place(pool.pool()));
  for (double k : none.knots()) EXPECT_TRUE(std::isnan(k));
}

TEST(Knots, ListsFractionsMultiscaleAndFullSequences) {
  TestPool pool;
  const std::vector<double> list = {1, 2.5};
  Spline s({{0, 4}}, 2, zknot_list, 2);
  s.opts.splvalues = const_cast<double *>(list.data());
  ASSERT_EQ(0, s.place(pool.pool()));
  // The list method repeats the boundary knots although splrangesw is not set.
  EXPECT_EQ((std::vector<double>{a0, a0, 1, 2.5, b4, b4}), s.knots());
  EXPECT_EQ(5, s.opts.splcols);

  const std::vector<double> fractions = {0.5};
  Spline f({{2, 6}}, 1, zknot_frac, 1);
  f.opts.splvalues = const_cast<double *>(fractions.data());
  ASSERT_EQ(0, f.place(pool.pool()));
  // A fraction is measured along the range: 2 + 0.5 * (6 - 2) = 4.
  EXPECT_EQ((std::vector<double>{2 - 1.110223024625157e-13, 4, 6 + 1.110223024625157e-13}), f.knots());

  // Level 2: four interior knots, spaced as method 1 places them.
  int32_t level = 2;
  // The count 99 has no effect, because this method takes the number of interior knots from the
  // level.
  Spline ms({{0, 5}}, 1, zknot_scale, 99);
  ms.opts.spllevel = &level;
  ASSERT_EQ(0, ms.place(pool.pool()));
  EXPECT_EQ((std::vector<double>{a0, 1, 2, 3, 4, 5 + 1.110223024625157e-13}), ms.knots());
  EXPECT_EQ(6, ms.opts.splcols);

  // The whole sequence is given: it is used as it stands, for every constituent.
  const std::vector<double> full = {-1, 0, 0, 1, 2, 3, 4, 4, 5};
  Spline whole({{0, 4}, {0.5, 3}}, 3, zknot_full, 9);
  whole.opts.splvalues = const_cast<double *>(full.data());
  ASSERT_EQ(0, whole.place(pool.pool()));
  EXPECT_EQ(full, whole.knots(0));
  // The sequence is not copied: the effect points at the caller's list, which must outlive it. Of
  // the nine knots, three on each side are boundary knots, leaving three interior ones and so
  // seven columns per constituent.
  EXPECT_EQ(full.data(), whole.opts.splknots[1]);
  EXPECT_EQ(7, whole.opts.splcols);
  EXPECT_EQ(14, whole.cef.ncols);
  EXPECT_EQ(18, whole.opts.spltotknots);
}

TEST(Knots, NegativeCountsAndDegreesWriteOnlyWhatTheArrayHolds) {
  TestPool pool;
  Spline fewer({{0, 4}}, 3, zknot_equal, -2);
  ASSERT_EQ(0, fewer.place(pool.pool()));
  // A negative count acts as no interior knots: 3 + 3 boundary knots and 0 + 3 + 1 columns.
  EXPECT_EQ(6, fewer.opts.splknotcnt[0]);
  EXPECT_EQ(4, fewer.opts.splcols);
  Spline none({{0, 4}}, -1, zknot_equal, 3);
  ASSERT_EQ(0, none.place(pool.pool()));
  // Degree -1 gives the layout of degree 0, three interior knots and one above.
  EXPECT_EQ((std::vector<double>{1, 2, 3, 4 + 1.110223024625157e-13}), none.knots());
  EXPECT_EQ(nullptr, none.opts.splbwork);
}

TEST(Knots, ListsOutsideTheDataAreRefused) {
  zuv::test::TestHost host;
  host.run([] {
    const std::vector<double> below = {-0.5, 2};
    Spline s({{0, 4}}, 3, zknot_list, 2);
    // The message prints the name by its length, so both fields are replaced together.
    s.descs[0].name = "age";
    s.descs[0].namelen = 3;
    s.opts.splvalues = const_cast<double *>(below.data());
    EXPECT_EQ(1, s.place(qrn_host->hostpool));
    EXPECT_EQ(112, s.design.severity);

    // Interior part of a full sequence (knots 3 to 5 of degree 3) past the data.
    const std::vector<double> full = {0, 0, 0, 1, 2, 5, 6, 6, 6};
    Spline w({{0, 4}}, 3, zknot_full, 9);
    w.descs[0].name = "age";
    w.descs[0].namelen = 3;
    w.opts.splvalues = const_cast<double *>(full.data());
    EXPECT_EQ(1, w.place(qrn_host->hostpool));
    EXPECT_EQ(112, w.design.severity);
  });
  const std::string m = host.messages();
  EXPECT_NE(std::string::npos, m.find("ERROR: Knots of variable age lie outside its data range.")) << m;
  EXPECT_NE(std::string::npos, m.find("ERROR: The interior knots of variable age lie outside its data range.")) << m;
}

// Percentile knots from a sorted work file of (value[, frequency]) records.
std::vector<double> percentile_knots(const std::vector<double> &values, const std::vector<double> &freqs,
                                     int32_t pctdef, std::vector<double> pcts, int32_t nknots) {
  // The values must be ascending and not empty, since the first and last serve as the data range.
  // A failed ASSERT leaves only the lambda, so the result stays empty and the caller's comparison
  // fails.
  zuv::test::TestHost host;
  std::vector<double> out;
  host.run([&] {
    void *file = nullptr;
    qvufopen(&file, nullptr);
    double sumfreq = 0;
    for (size_t i = 0; i < values.size(); ++i) {
      const double rec[2] = {values[i], freqs.empty() ? 0 : freqs[i]};
      // A record is 8 bytes without a frequency and 16 with one; a frequency sum of 0 goes with
      // the short form.
      qvufwrite(file, rec, freqs.empty() ? 8 : 16);
      if (!freqs.empty()) sumfreq += freqs[i];
    }
    int32_t slot = 0;
    zknotpass pass{&slot, &file, static_cast<double>(values.size()), sumfreq};
    Spline s({{values.front(), values.back()}}, 1, zknot_pctl, nknots);
    s.opts.splpctdef = pctdef;
    s.opts.splpcts = pcts.data();
    ASSERT_EQ(0, s.place(qrn_host->hostpool, &pass));
    const std::vector<double> k = s.knots();
    // Degree 1 has one boundary knot at each end; dropping both leaves the percentile knots.
    out.assign(k.begin() + 1, k.end() - 1);
  });
  return out;
}

TEST(Knots, PercentilesWithAndWithoutFrequencies) {
  const std::vector<double> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ((std::vector<double>{5.5}), percentile_knots(ten, {}, 2, {}, 1));
  // Targets are 2.5, 5 and 7.5 of ten values. A fractional target takes the next value, giving 3
  // and 8, and a whole one averages its value with the next, giving 5.5.
  EXPECT_EQ((std::vector<double>{3, 5.5, 8}), percentile_knots(ten, {}, 2, {}, 3));
  EXPECT_EQ((std::vector<double>{1, 10}), percentile_knots(ten, {}, 0, {0, 100}, 2));
  // Frequencies all 1 give the knots of the same data without frequencies.
  const std::vector<double> four = {1, 2, 3, 4};
  // 50 percent of 4 is the whole target 2, so 2 and 3 average to 2.5; 62.5 percent is 2.5 and
  // takes the third value.
  EXPECT_EQ((std::vector<double>{2.5, 3}), percentile_knots(four, {1, 1, 1, 1}, 0, {50, 62.5}, 2));
  // A value of frequency 3 holds copies 2 to 4, so both whole targets average two of its copies.
  EXPECT_EQ((std::vector<double>{2, 2}), percentile_knots({1, 2, 3}, {1, 3, 1}, 0, {40, 60}, 2));
  // The percent 0 is the smallest value, as without frequencies.
  EXPECT_EQ((std::vector<double>{1}), percentile_knots(four, {1, 1, 1, 1}, 0, {0}, 1));
}

}  // namespace
