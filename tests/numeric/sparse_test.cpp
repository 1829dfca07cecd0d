// The kernels over sparse rows against their dense forms, bit for bit, and the blocked Cholesky
// factorisation against zcholrow row after row.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "numeric/factor.h"
#include "numeric/kernels.h"
#include "numeric/sparse.h"

namespace {

struct SparseRow {
  std::vector<double> dense;
  std::vector<int32_t> idx;
  std::vector<double> val;
};

// A row of n with entries where mask says, values of both signs and of many magnitudes.
SparseRow row_of(int32_t n, std::mt19937_64 &rng, double density) {
  SparseRow r;
  r.dense.assign(n, 0.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int32_t j = 0; j < n; ++j) {
    if (unit(rng) >= density) continue;
    r.dense[j] = (unit(rng) - 0.5) * std::exp(10 * (unit(rng) - 0.5));
    r.idx.push_back(j);
    r.val.push_back(r.dense[j]);
  }
  return r;
}

void expect_same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(std::bit_cast<uint64_t>(a[i]), std::bit_cast<uint64_t>(b[i])) << i;
}

TEST(SparseKernels, DotRankOneAndAxpyGiveTheDenseBits) {
  std::mt19937_64 rng(42);
  for (int32_t n : {1, 2, 3, 7, 8, 33}) {
    for (double density : {0.1, 0.5, 0.9, 1.0}) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", density " << density);
      const SparseRow y = row_of(n, rng, 1.0);
      std::vector<double> A(n * (n + 1) / 2, 0.0), As = A, g(n, 0.0), gs = g;
      for (int rec = 0; rec < 40; ++rec) {
        const SparseRow x = row_of(n, rng, density);
        const double dense = zddot(x.dense.data(), y.dense.data(), n);
        const double sparse = zddotsp(x.idx.data(), x.val.data(), static_cast<int32_t>(x.idx.size()), y.dense.data());
        ASSERT_EQ(std::bit_cast<uint64_t>(dense), std::bit_cast<uint64_t>(sparse));
        const double w = 0.3 + rec * 0.01, a = rec % 2 ? -1.7 : 0.4;
        zsyrpku(x.dense.data(), n, w, A.data());
        const int32_t nnz = static_cast<int32_t>(x.idx.size());
        EXPECT_EQ(1, zsyrpksu(x.idx.data(), x.val.data(), nnz, w, As.data()));
        zaxpyu(g.data(), x.dense.data(), n, a);
        EXPECT_EQ(1, zaxpysu(gs.data(), x.idx.data(), x.val.data(), nnz, a));
      }
      expect_same_bits(A, As);
      expect_same_bits(g, gs);
    }
  }
}

TEST(SparseKernels, FactorsThatAreZeroMissingOrNotFiniteAreTheCallersToHandle) {
  const int32_t idx[] = {0, 2};
  const double val[] = {1.0, 1e300};
  std::vector<double> A(6, 0.0);
  EXPECT_EQ(0, zsyrpksu(idx, val, 2, 0.0, A.data()));
  // A NaN that is no host missing value makes every product of the dense form a NaN.
  EXPECT_EQ(-1, zsyrpksu(idx, val, 2, std::numeric_limits<double>::quiet_NaN(), A.data()));
  EXPECT_EQ(-1, zsyrpksu(idx, val, 2, 1e10, A.data()));  // 1e310 would make 0 * inf elsewhere
  for (double a : A) EXPECT_EQ(0.0, a);
  std::vector<double> y(3, 0.0);
  EXPECT_EQ(0, zaxpysu(y.data(), idx, val, 2, 0.0));
  EXPECT_EQ(-1, zaxpysu(y.data(), idx, val, 2, std::numeric_limits<double>::infinity()));
  for (double v : y) EXPECT_EQ(0.0, v);
  const double finite[] = {1.0, -2.0}, nonfinite[] = {1.0, std::numeric_limits<double>::infinity()};
  EXPECT_EQ(1, zallfinite(finite, 2));
  EXPECT_EQ(0, zallfinite(nonfinite, 2));
}

// A packed X'X + ridge of order n from random rows; column dup repeats column dup - 1.
std::vector<double> gram(int32_t n, int32_t dup, double ridge) {
  std::mt19937_64 rng(7);
  std::normal_distribution<double> normal;
  std::vector<double> A(n * (n + 1) / 2, 0.0), x(n);
  for (int r = 0; r < n + 20; ++r) {
    for (double &v : x) v = normal(rng);
    if (dup > 0) x[dup] = x[dup - 1];
    zsyrpk(x.data(), n, 1.0, A.data());
  }
  for (int32_t i = 0; i < n; ++i) A[i * (i + 1) / 2 + i] += ridge;
  return A;
}

TEST(BlockedCholesky, GivesZcholrowsBitsAcrossBlocksAndStopsWhereItStops) {
  for (int32_t n : {1, 5, 31, 32, 33, 70, 129}) {
    SCOPED_TRACE(n);
    std::vector<double> rows = gram(n, 0, 0.0), blocked = rows;
    for (int32_t k = 0; k < n; ++k) zcholrow(k, rows.data(), 1e-10);
    EXPECT_EQ(n, zcholblk(blocked.data(), n, 1e-10, nullptr, nullptr, nullptr));
    expect_same_bits(rows, blocked);
  }
  // Column 40 repeats column 39: its pivot is a rounding error, below the tolerance.
  std::vector<double> singular = gram(70, 40, 0.0), rows = singular;
  EXPECT_EQ(40, zcholblk(singular.data(), 70, 1e-6, nullptr, nullptr, nullptr));
  for (int32_t k = 0; k < 40; ++k) zcholrow(k, rows.data(), 1e-6);
  for (int64_t e = 0; e < 40 * 41 / 2; ++e) ASSERT_EQ(rows[e], singular[e]) << e;
}

// The caller's stop point between blocks of rows: called before each block but the first, and a
// throw there leaves the rows before it factored and the rest as they were.
int g_between_calls = 0, g_throw_at = 0;
void count_between() {
  if (++g_between_calls == g_throw_at) throw 1;
}

TEST(BlockedCholesky, CallsTheStopPointBetweenBlocksOfRowsAndAThrowThereEndsIt) {
  for (const int32_t n : {32, 33, 129}) {
    SCOPED_TRACE(n);
    std::vector<double> A = gram(n, 0, 0.0);
    g_between_calls = 0, g_throw_at = 0;
    EXPECT_EQ(n, zcholblk(A.data(), n, 1e-10, nullptr, nullptr, count_between));
    EXPECT_EQ((n - 1) / 32, g_between_calls);
  }
  std::vector<double> A = gram(129, 0, 0.0), rows = A, before = A;
  for (int32_t k = 0; k < 64; ++k) zcholrow(k, rows.data(), 1e-10);
  g_between_calls = 0, g_throw_at = 2;
  EXPECT_THROW(zcholblk(A.data(), 129, 1e-10, nullptr, nullptr, count_between), int);
  for (int64_t e = 0; e < int64_t{129} * 130 / 2; ++e)
    ASSERT_EQ(std::bit_cast<uint64_t>(e < 64 * 65 / 2 ? rows[e] : before[e]), std::bit_cast<uint64_t>(A[e])) << e;
}

TEST(BlockedCholesky, GoingOnPastSingularPivotsMarksEachWithItsOwnTolerance) {
  std::vector<double> A = gram(70, 40, 0.0), rows = A;
  std::vector<double> tols(70);
  for (int32_t j = 0; j < 70; ++j) tols[j] = 1e-8 * A[j * (j + 1) / 2 + j];
  std::vector<char> passed(70, 'x');
  EXPECT_EQ(70, zcholblk(A.data(), 70, 0.0, tols.data(), passed.data(), nullptr));
  for (int32_t j = 0; j < 70; ++j) EXPECT_EQ(j == 40 ? '0' : '1', passed[j]) << j;
  // The rows after the singular one are factored without it, as zcholrow factors them.
  for (int32_t k = 0; k < 70; ++k) zcholrow(k, rows.data(), tols[k]);
  expect_same_bits(rows, A);
}

}  // namespace
