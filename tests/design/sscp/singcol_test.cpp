// Singular columns of a packed cross-products matrix: the sweep of each pivot in order, the
// dependency coefficients of a singular one and the zeroed row and column it leaves.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "design/sscp/singcol.h"
#include "tests/design/sscp/sscp_reference.h"
#include "tests/support/test_host.h"

namespace {

using Matrix = std::vector<double>;

double &at(Matrix &a, int32_t r, int32_t c) { return r >= c ? a[r * (r + 1) / 2 + c] : a[c * (c + 1) / 2 + r]; }

// X'X packed, of the m columns of rows given row by row.
Matrix cross_products(const std::vector<double> &rows, int32_t m) {
  Matrix a(static_cast<size_t>(m * (m + 1) / 2), 0.0);
  const size_t n = rows.size() / static_cast<size_t>(m);
  for (size_t i = 0; i < n; ++i)
    for (int32_t r = 0; r < m; ++r)
      for (int32_t c = 0; c <= r; ++c) at(a, r, c) += rows[i * m + r] * rows[i * m + c];
  return a;
}

// Sweeps every pivot in order as the cache does; the results of zsingcol.
struct Sweep {
  int32_t m;
  Matrix a;
  std::vector<char> status;
  std::vector<double> work, coef;
  std::vector<int32_t> swept;
  int32_t rowlen;
  zsingdep dep;
  std::vector<int32_t> results;

  Sweep(Matrix matrix, int32_t order, bool record = true)
      : m(order),
        a(std::move(matrix)),
        status(order, '0'),
        work(order),
        coef(order * order, 0.0),
        swept(order, 0),
        rowlen(order),
        dep{&rowlen, coef.data(), swept.data(), 1e-8} {
    std::vector<double> tol;  // from the diagonal before any sweep
    for (int32_t k = 0; k < m; ++k) tol.push_back(std::fmin(1e-4, 1.110223024625157e-9 * at(a, k, k)));
    for (int32_t k = 0; k < m; ++k)
      results.push_back(zsingcol(a.data(), k, m, status.data(), work.data(), tol[k], record ? &dep : nullptr));
  }
  double c(int32_t i, int32_t k) const { return coef[i * rowlen + k]; }
};

TEST(SingularColumns, ThirdColumnTheSumOfTheFirstTwo) {
  zuv::test::TestHost host;
  host.run([] {
    const std::vector<double> rows = {1, 2, 3, 2, -1, 1, 0.5, 4, 4.5, -3, 1, -2, 1, 1, 2};
    for (bool record : {true, false}) {
      Sweep s(cross_products(rows, 3), 3, record);
      EXPECT_EQ(s.results, (std::vector<int32_t>{1, 1, 0}));
      EXPECT_EQ(std::string(s.status.begin(), s.status.end()), "110");
      for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(at(s.a, 2, c), 0.0) << c;
      if (!record) {
        EXPECT_EQ(s.coef, std::vector<double>(9, 0.0));
        continue;
      }
      EXPECT_EQ(s.c(0, 0), 1.0);
      EXPECT_EQ(s.c(1, 1), 1.0);
      EXPECT_NEAR(s.c(0, 2), 1.0, 1e-12);
      EXPECT_NEAR(s.c(1, 2), 1.0, 1e-12);
      EXPECT_EQ(s.c(2, 2), 0.0);
    }
  });
}

TEST(SingularColumns, TwoDependentColumnsAgreeWithLeastSquares) {
  const auto ref = design_test::sscp_reference();
  zuv::test::TestHost host;
  host.run([&] {
    Sweep s(cross_products(ref.at("sing_x"), 5), 5);
    EXPECT_EQ(s.results, (std::vector<int32_t>{1, 1, 0, 1, 0}));
    const std::vector<double> &c3 = ref.at("sing_c3"), &c5 = ref.at("sing_c5");
    EXPECT_NEAR(s.c(0, 2), c3[0], 1e-10);
    EXPECT_NEAR(s.c(1, 2), c3[1], 1e-10);
    // x5 on x1, x2 and x4; x3 was taken out of the matrix and plays no part.
    EXPECT_NEAR(s.c(0, 4), c5[0], 1e-10);
    EXPECT_NEAR(s.c(1, 4), c5[1], 1e-10);
    EXPECT_EQ(s.c(2, 4), 0.0);
    EXPECT_NEAR(s.c(3, 4), c5[2], 1e-10);
    EXPECT_EQ(s.c(3, 3), 1.0);
  });
}

TEST(SingularColumns, CoefficientAtTheToleranceIsNotRecorded) {
  zuv::test::TestHost host;
  host.run([] {
    // [[1, 0.5], [0.5, 0.25]]: after pivot 0 the swept element (1, 0) is exactly 0.5.
    Matrix a = {1, 0.5, 0.25};
    std::vector<char> status(2, '0');
    std::vector<double> work(2), coef(4, 0.0);
    std::vector<int32_t> swept(2, 0);
    int32_t rowlen = 2;
    zsingdep dep{&rowlen, coef.data(), swept.data(), 1e-8};
    EXPECT_EQ(zsingcol(a.data(), 0, 2, status.data(), work.data(), 1e-9, &dep), 1);
    EXPECT_EQ(zsingcol(a.data(), 1, 2, status.data(), work.data(), 0.5, &dep), 0);
    EXPECT_EQ(coef[0 * 2 + 1], 0.0);
    EXPECT_EQ(a[1], 0.0);
    EXPECT_EQ(a[2], 0.0);
    EXPECT_EQ(a[0], 1.0);  // the swept pivot keeps its inverse
  });
}

}  // namespace
