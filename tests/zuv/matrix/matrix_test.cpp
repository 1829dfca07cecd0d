// The sweep of a packed symmetric matrix through the host service.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/services.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::TestHost;

using Dense = std::vector<std::vector<double>>;

size_t packed_index(size_t i, size_t j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

std::vector<double> pack(const Dense &a) {
  std::vector<double> p;
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j <= i; ++j) p.push_back(a[i][j]);
  return p;
}

double at(const std::vector<double> &p, size_t i, size_t j) { return p[packed_index(i, j)]; }

// A random positive definite matrix B B' + I.
Dense random_pd(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  Dense b(n, std::vector<double>(n));
  for (auto &row : b)
    for (double &x : row) x = u(gen);
  Dense a(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      for (size_t k = 0; k < n; ++k) a[i][j] += b[i][k] * b[j][k];
      if (i == j) a[i][j] += 1.0;
    }
  return a;
}

void sweep(std::vector<double> &p, int k, int n, std::string &status, double tol = 1e-8) {
  std::vector<double> work(static_cast<size_t>(n));
  qvsweep(p.data(), k, n, status.data(), work.data(), tol);
}

TEST(Sweep, EveryPivotOfAPositiveDefiniteMatrixLeavesItsInverse) {
  TestHost t;
  t.run([] {
    const Dense a = random_pd(5, 7);
    std::vector<double> p = pack(a);
    std::string status(5, '0');
    for (int k = 0; k < 5; ++k) sweep(p, k, 5, status);
    EXPECT_EQ("11111", status);
    // A times the result is the identity.
    for (size_t i = 0; i < 5; ++i)
      for (size_t j = 0; j < 5; ++j) {
        double s = 0;
        for (size_t k = 0; k < 5; ++k) s += a[i][k] * at(p, k, j);
        EXPECT_NEAR(i == j ? 1.0 : 0.0, s, 1e-12) << i << "," << j;
      }
    // The order of the pivots does not matter, and sweeping again restores the matrix.
    std::vector<double> q = pack(a);
    std::string s2(5, '0');
    for (int k : {3, 0, 4, 1, 2}) sweep(q, k, 5, s2);
    for (size_t i = 0; i < p.size(); ++i) EXPECT_NEAR(p[i], q[i], 1e-12);
    for (int k : {1, 4, 0, 2, 3}) sweep(q, k, 5, s2);
    EXPECT_EQ("00000", s2);
    const std::vector<double> original = pack(a);
    for (size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(original[i], q[i], 1e-11);
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(Sweep, ASingularPivotIsLeftUnsweptAndTheMatrixUnchanged) {
  TestHost t;
  t.run([] {
    // The second column is twice the first: after pivot 0 the second pivot is 0.
    std::vector<double> p = pack({{1, 2, 0}, {2, 4, 1}, {0, 1, 3}});
    std::string status(3, '0');
    sweep(p, 0, 3, status);
    const std::vector<double> before = p;
    sweep(p, 1, 3, status);
    EXPECT_EQ("100", status);
    EXPECT_EQ(before, p);
    // A pivot that is not a number is never swept either.
    std::vector<double> q = pack({{std::nan(""), 1}, {1, 2}});
    std::string s2 = "00";
    sweep(q, 0, 2, s2);
    EXPECT_EQ("00", s2);
    EXPECT_EQ(1.0, at(q, 1, 0));
  });
}

TEST(Sweep, APartialSweepHoldsTheInverseTheCoefficientsAndTheSchurComplement) {
  TestHost t;
  t.run([] {
    const Dense a = random_pd(4, 11);
    std::vector<double> p = pack(a);
    std::string status(4, '0');
    sweep(p, 2, 4, status);
    sweep(p, 0, 4, status);
    EXPECT_EQ("1010", status);
    const size_t s[2] = {0, 2}, u[2] = {1, 3};
    // The swept block is the inverse of A(S,S).
    for (size_t i : s)
      for (size_t j : s) {
        double sum = 0;
        for (size_t k : s) sum += a[i][k] * at(p, k, j);
        EXPECT_NEAR(i == j ? 1.0 : 0.0, sum, 1e-12);
      }
    // S x U holds A(S,S)^-1 A(S,U); U x U holds A(U,U) - A(U,S) A(S,S)^-1 A(S,U).
    for (size_t i : s)
      for (size_t j : u) {
        double coef = 0;
        for (size_t k : s) coef += at(p, i, k) * a[k][j];
        EXPECT_NEAR(coef, at(p, i, j), 1e-12);
      }
    for (size_t i : u)
      for (size_t j : u) {
        double schur = a[i][j];
        for (size_t k : s)
          for (size_t l : s) schur -= a[i][k] * at(p, k, l) * a[l][j];
        EXPECT_NEAR(schur, at(p, i, j), 1e-11);
      }
  });
}

TEST(Sweep, APivotOutsideTheMatrixEndsTheStep) {
  TestHost t;
  t.run([] {
    std::vector<double> p = {1.0};
    std::string status = "0";
    sweep(p, 1, 1, status);
  });
  EXPECT_TRUE(t.last_step().failed());
  EXPECT_NE(std::string::npos, t.messages().find("pivot 1 of a matrix of order 1"));
}

}  // namespace
