// Packed symmetric storage: index, rank-one update, quadratic forms, packing and unpacking.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "host/missing.h"
#include "numeric/kernels.h"
#include "tests/numeric/fp_support.h"

namespace {

using quarnel_test::BlasStandIn;

const double kStandardMissing = standard_missing();
const double kSpecialMissing = missing_value(qvmiss_underscore);

// Full symmetric matrix element (i, j) of packed A.
double at(const std::vector<double> &A, int i, int j) { return A[zpackidx(i, j)]; }

std::vector<double> sample_packed(int n) {
  std::vector<double> A(n * (n + 1) / 2);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) A[zpackidx(i, j)] = (i == j ? n + 1.0 : 0.0) + 0.25 * (i - 2 * j);
  }
  return A;
}

TEST(PackedIndex, EitherOrder) {
  const struct {
    int i, j, index;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {2, 5, 17}, {5, 2, 17}, {4, 4, 14}, {1000, 3, 500503}};
  for (const auto &c : cases) {
    EXPECT_EQ(zpackidx(c.i, c.j), c.index) << c.i << "," << c.j;
    EXPECT_EQ(zpackidx(c.j, c.i), c.index) << c.j << "," << c.i;
  }
}

TEST(RankOne, AddsWeightedOuterProduct) {
  BlasStandIn blas;
  const int n = 5;
  std::vector<double> A = sample_packed(n);
  const std::vector<double> A0 = A;
  const double x[] = {2.0, 0.0, -1.0, 0.5, 3.0};
  EXPECT_EQ(zsyrpk(x, n, 0.5, A.data()), 1);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      EXPECT_DOUBLE_EQ(at(A, i, j), at(A0, i, j) + 0.5 * x[i] * x[j]) << i << "," << j;
    }
  }
  // Rows 2, 3 and 4 have three or more elements and go through the library; row 1 is zero
  // and skipped; row 0 is inline.
  EXPECT_EQ(blas.daxpy_calls(), 3);
}

TEST(RankOne, SkipsMissingAndZeroWeights) {
  const int n = 4;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double x2, w;
    int result;
  } cases[] = {
      {kStandardMissing, 1.0, 0},
      {kSpecialMissing, 1.0, 0},
      {1.0, kStandardMissing, 0},
      {1.0, 0.0, 0},
      {1.0, -0.0, 0},
      {1.0, 2.0, 1},
      // An ordinary NaN is no missing value: the update is made.
      {nan, 1.0, 1},
  };
  for (const auto &c : cases) {
    std::vector<double> A = sample_packed(n);
    const std::vector<double> A0 = A;
    const double x[] = {1.0, -2.0, c.x2, 0.5};
    EXPECT_EQ(zsyrpk(x, n, c.w, A.data()), c.result) << c.x2 << " " << c.w;
    if (c.result == 0) {
      EXPECT_EQ(A, A0);
    }
  }
}

TEST(QuadForm, SingleVectorAndMatrixForm) {
  const int n = 4;
  const std::vector<double> A = sample_packed(n);
  const double X[] = {1.0, -2.0, 0.5, 3.0, /* second vector */ -1.0, 0.25, 2.0, 1.0};
  auto xAy = [&](const double *x, const double *y) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) s += x[i] * at(A, i, j) * y[j];
    }
    return s;
  };
  double r = 0.0;
  zquadform(A.data(), n, X, 1, &r, nullptr, 0);
  EXPECT_NEAR(r, xAy(X, X), 1e-12);
  zquadform(A.data(), n, X, 1, &r, nullptr, 1);
  EXPECT_NEAR(r, 2 * xAy(X, X), 1e-12);

  double R[3] = {1.0, 2.0, 3.0};
  double work[n];
  zquadform(A.data(), n, X, 2, R, work, 1);
  EXPECT_NEAR(R[0], 1.0 + xAy(X, X), 1e-12);
  EXPECT_NEAR(R[1], 2.0 + xAy(X + n, X), 1e-12);
  EXPECT_NEAR(R[2], 3.0 + xAy(X + n, X + n), 1e-12);
  zquadform(A.data(), n, X, 2, R, work, 0);
  EXPECT_NEAR(R[1], xAy(X, X + n), 1e-12);
  zquadform(A.data(), n, X, 0, R, work, 0);  // nothing
  EXPECT_NEAR(R[1], xAy(X, X + n), 1e-12);
}

TEST(Packing, UnpackAndPackBackInPlace) {
  const int n = 5;
  const std::vector<double> P = sample_packed(n);
  std::vector<double> F(n * n, -1.0);
  zunpack(P.data(), F.data(), n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) EXPECT_EQ(F[i * n + j], at(P, i, j)) << i << "," << j;
  }
  // In place: the packed rows at the start of the buffer that receives the full matrix.
  std::vector<double> G(n * n, -1.0);
  std::copy(P.begin(), P.end(), G.begin());
  zunpack(G.data(), G.data(), n);
  EXPECT_EQ(G, F);
  // The trailing block of rows and columns 3..5 (from 1), packed into the same buffer.
  zpackcpy(G.data(), G.data(), 3, n, n);
  const double want[] = {at(P, 2, 2), at(P, 3, 2), at(P, 3, 3), at(P, 4, 2), at(P, 4, 3), at(P, 4, 4)};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(G[k], want[k]) << k;
  // The whole matrix back: the packed original.
  zunpack(P.data(), F.data(), n);
  zpackcpy(F.data(), F.data(), 1, n, n);
  EXPECT_TRUE(std::equal(P.begin(), P.end(), F.begin()));
}

}  // namespace
