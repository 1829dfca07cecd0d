// The B-spline basis: worked examples, partition of unity and an independent
// Cox-de Boor evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "numeric/bspline.h"

namespace {

struct Basis {
  int32_t side = 0;
  int32_t i = 0;
  std::vector<double> B;
};

Basis evaluate(double x, int32_t d, const std::vector<double> &t, int32_t start) {
  Basis b;
  b.i = start;
  b.B.assign(d + 1, -1.0);
  std::vector<double> right(d + 1), left(d + 1);
  b.side = zbspline(x, d, static_cast<int32_t>(t.size()), &b.i, t.data(), b.B.data(), right.data(), left.data());
  return b;
}

void expect_values(const Basis &b, const std::vector<double> &want) {
  ASSERT_EQ(b.B.size(), want.size());
  for (size_t r = 0; r < want.size(); ++r) EXPECT_NEAR(b.B[r], want[r], 1e-15) << r;
}

TEST(BSpline, CubicOnUniformKnots) {
  const std::vector<double> t = {0, 1, 2, 3, 4, 5, 6, 7};
  Basis in = evaluate(3.5, 3, t, 3);
  EXPECT_EQ(in.side, 0);
  EXPECT_EQ(in.i, 4);
  expect_values(in, {1.0 / 48, 23.0 / 48, 23.0 / 48, 1.0 / 48});

  Basis above = evaluate(10.0, 3, t, 3);  // the search stops at nk - d = 5
  EXPECT_EQ(above.side, 1);
  EXPECT_EQ(above.i, 5);
  expect_values(above, {0.0, 1.0 / 6, 2.0 / 3, 1.0 / 6});

  Basis below = evaluate(0.0, 3, t, 3);  // evaluated at t[2] = 2
  EXPECT_EQ(below.side, -1);
  EXPECT_EQ(below.i, 3);
  expect_values(below, {1.0 / 6, 2.0 / 3, 1.0 / 6, 0.0});
}

TEST(BSpline, DegreeZeroAndRepeatedKnots) {
  const std::vector<double> t = {0, 1, 2, 3};
  Basis zero = evaluate(-5.0, 0, t, 0);  // degree 0 never clamps from below
  EXPECT_EQ(zero.side, 0);
  EXPECT_EQ(zero.i, 0);
  expect_values(zero, {1.0});
  Basis mid = evaluate(1.5, 0, t, 0);
  EXPECT_EQ(mid.i, 2);
  expect_values(mid, {1.0});

  // Knots repeated at the upper end: x = 1 moves onto the interval [1, 1), where every
  // value is 0.
  const std::vector<double> rep = {0, 0, 0, 0, 1, 1, 1, 1};
  Basis end = evaluate(1.0, 3, rep, 3);
  EXPECT_EQ(end.side, 0);
  EXPECT_EQ(end.i, 5);
  expect_values(end, {0.0, 0.0, 0.0, 0.0});
}

// Cox-de Boor on knots T, right-open intervals: N_j of degree d at x.
double cox_de_boor(const std::vector<double> &T, int j, int d, double x) {
  if (d == 0) return T[j] <= x && x < T[j + 1] ? 1.0 : 0.0;
  double v = 0.0;
  if (T[j + d] > T[j]) v += (x - T[j]) / (T[j + d] - T[j]) * cox_de_boor(T, j, d - 1, x);
  if (T[j + d + 1] > T[j + 1]) {
    v += (T[j + d + 1] - x) / (T[j + d + 1] - T[j + 1]) * cox_de_boor(T, j + 1, d - 1, x);
  }
  return v;
}

TEST(BSpline, AgreesWithCoxDeBoorAndSumsToOne) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(0.0, 10.0);
  for (int32_t d = 0; d <= 4; ++d) {
    // Boundary knots repeated, interior knots irregular with one double knot.
    std::vector<double> t(d, 0.0);
    for (double k : {0.0, 0.7, 2.5, 2.5, 3.1, 6.0, 8.2, 10.0}) t.push_back(k);
    for (int32_t r = 0; r < d; ++r) t.push_back(10.0);
    // B[r] belongs to the function starting at knot i-1-d+r, which may be t[-1]: the
    // reference works on t with one knot put in front.
    std::vector<double> T = t;
    T.insert(T.begin(), t.front() - 1.0);
    for (int n = 0; n < 200; ++n) {
      const double x = u(rng);
      Basis b = evaluate(x, d, t, std::max(d, 1));
      ASSERT_EQ(b.side, 0) << x;
      double sum = 0.0;
      for (int32_t r = 0; r <= d; ++r) {
        const int32_t j = b.i - 1 - d + r;
        EXPECT_NEAR(b.B[r], cox_de_boor(T, j + 1, d, x), 1e-14) << "d=" << d << " x=" << x << " r=" << r;
        sum += b.B[r];
      }
      EXPECT_NEAR(sum, 1.0, 1e-14) << "d=" << d << " x=" << x;
      EXPECT_LE(t[b.i - 1], x);
      if (x < t[t.size() - std::max(d, 1)]) {
        EXPECT_LT(x, t[b.i]);
      }
    }
  }
}

}  // namespace
