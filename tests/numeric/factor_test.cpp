// Cholesky rows, triangular solves, Householder reflectors and Gram-Schmidt, against the
// worked examples and against LAPACK results kept in tests/fixtures/factor.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "numeric/factor.h"
#include "numeric/kernels.h"
#include "tests/support/test_host.h"

namespace {

struct Matrix {
  int rows = 0, cols = 0;
  std::vector<double> v;  // row-major
  double operator()(int i, int j) const { return v[i * cols + j]; }
};

const std::map<std::string, Matrix> &fixture() {
  static const std::map<std::string, Matrix> blocks = [] {
    std::map<std::string, Matrix> out;
    std::ifstream in(zuv::test::source_path("tests/fixtures/factor/factor.txt"));
    std::string name;
    Matrix m;
    while (in >> name >> m.rows >> m.cols) {
      m.v.resize(m.rows * m.cols);
      for (double &x : m.v) in >> x;
      out[name] = m;
    }
    return out;
  }();
  return blocks;
}

const Matrix &block(const std::string &name) {
  const auto it = fixture().find(name);
  if (it == fixture().end()) {
    ADD_FAILURE() << "fixture block " << name << " missing";
    static const Matrix empty;
    return empty;
  }
  return it->second;
}

// |got - want| within tol relative to the largest magnitude of want (or 1).
void expect_close(const std::vector<double> &got, const std::vector<double> &want, double tol,
                  const std::string &what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  double scale = 1.0;
  for (double w : want) scale = std::fmax(scale, std::fabs(w));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol * scale) << what << "[" << i << "]";
}

std::vector<double> packed_lower(const Matrix &m) {
  std::vector<double> p;
  for (int i = 0; i < m.rows; ++i) {
    for (int j = 0; j <= i; ++j) p.push_back(m(i, j));
  }
  return p;
}

TEST(Cholesky, RowZeroExamples) {
  double L[1] = {4.0};
  EXPECT_EQ(zcholrow(0, L, 0.0), 4.0);
  EXPECT_EQ(L[0], 2.0);
  L[0] = 4.0;
  EXPECT_EQ(zcholrow(0, L, 5.0), 4.0);
  EXPECT_EQ(L[0], 0.0);
  EXPECT_EQ(zcholrow(-1, L, 0.0), 0.0);
  // A NaN pivot is rejected like a non-positive one.
  L[0] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(zcholrow(0, L, 0.0)));
  EXPECT_EQ(L[0], 0.0);
}

TEST(Cholesky, FactorAndSolvesAgainstLapack) {
  const Matrix &A = block("spd");
  const int n = A.rows;
  std::vector<double> L = packed_lower(A);
  for (int k = 0; k < n; ++k) EXPECT_GT(zcholrow(k, L.data(), 0.0), 0.0);
  expect_close(L, packed_lower(block("chol")), 1e-13, "factor");

  std::vector<double> x = block("rhs").v;
  zfsolve(n, L.data(), x.data());
  expect_close(x, block("forward").v, 1e-13, "forward");
  x = block("rhs").v;
  zbsolve(n, L.data(), x.data());
  expect_close(x, block("backward").v, 1e-13, "backward");
}

TEST(Solves, ZeroDiagonalGivesZeroAndIsUsedAsZero) {
  // L = [2; 1 0; 1 3 4]: the second diagonal element is 0.
  const double L[] = {2.0, 1.0, 0.0, 1.0, 3.0, 4.0};
  double x[] = {4.0, 5.0, 10.0};
  zfsolve(3, L, x);
  EXPECT_EQ(x[0], 2.0);
  EXPECT_EQ(x[1], 0.0);
  EXPECT_EQ(x[2], (10.0 - 2.0) / 4.0);
  double y[] = {4.0, 5.0, 8.0};
  zbsolve(3, L, y);  // L' = [2 1 1; 0 0 3; 0 0 4]
  EXPECT_EQ(y[2], 2.0);
  EXPECT_EQ(y[1], 0.0);
  EXPECT_EQ(y[0], (4.0 - 2.0) / 2.0);
}

TEST(Householder, ExampleAndZeroVector) {
  double A[] = {3.0, 4.0};
  double V[3] = {};
  double beta = -1.0;
  EXPECT_EQ(zhhgen(A, V, &beta, 0, 1, 2), 0);
  EXPECT_EQ(V[0], 2.0);
  EXPECT_EQ(V[1], 1.0);
  EXPECT_EQ(beta, 2.5);
  EXPECT_EQ(A[0], -5.0);
  EXPECT_EQ(A[1], 0.0);
  double y[] = {3.0, 4.0};
  EXPECT_EQ(zhhapp(y, V, 0, beta, 1, 2), 0);
  EXPECT_EQ(y[0], -5.0);
  EXPECT_EQ(y[1], 0.0);

  double zero[] = {0.0, 0.0, 0.0};
  EXPECT_EQ(zhhgen(zero, V, &beta, 0, 1, 3), 1);
  EXPECT_EQ(beta, 0.0);
  double z[] = {1.0, 2.0, 3.0};
  EXPECT_EQ(zhhapp(z, V, 0, 0.0, 1, 3), 1);
  EXPECT_EQ(z[2], 3.0);
  // An empty trailing part is no vector to read.
  double three[3] = {1.0, 1.0, 1.0};
  EXPECT_EQ(zhhgen(three, V, &beta, 3, 1, 3), 1);
}

TEST(Householder, QrOfColumnsAgainstLapack) {
  // Reflector k built from column k (stride n) after the reflectors before it.
  const Matrix &M = block("qr_matrix");
  const int m = M.rows, n = M.cols;
  std::vector<double> cols(n * m), V(m * (m + 1) / 2), beta(n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i) cols[j * m + i] = M(i, j);
  }
  // Columns contiguous (stride 1) and a copy laid out row-major (stride n) must agree.
  std::vector<double> rowmajor = M.v;
  std::vector<double> V2(V.size()), beta2(n);
  for (int k = 0; k < n; ++k) {
    for (int r = 0; r < k; ++r) {
      zhhapp(&cols[k * m], V.data(), r, beta[r], 1, m);
      zhhapp(&rowmajor[k], V2.data(), r, beta2[r], n, m);
    }
    zhhgen(&cols[k * m], V.data(), &beta[k], k, 1, m);
    zhhgen(&rowmajor[k], V2.data(), &beta2[k], k, n, m);
  }
  const Matrix &R = block("qr_r");
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i) {
      const double want = i < n ? R(i, j) : 0.0;
      EXPECT_NEAR(cols[j * m + i], want, 1e-13 * 4) << i << "," << j;
      EXPECT_NEAR(rowmajor[i * n + j], want, 1e-13 * 4) << i << "," << j;
    }
  }
  std::vector<double> c = block("qr_vector").v;
  for (int k = 0; k < n; ++k) zhhapp(c.data(), V.data(), k, beta[k], 1, m);
  expect_close(c, block("qr_qtc").v, 1e-13, "Q'c");
}

TEST(GramSchmidt, AgainstLapackQr) {
  const Matrix &G = block("gs_matrix");
  const int m = G.rows, n = G.cols;
  std::vector<double> Q(m * n), R(n * (n + 1) / 2);
  EXPECT_EQ(zmgs(m, n, G.v.data(), Q.data(), R.data()), 0);
  expect_close(Q, block("gs_q").v, 1e-13, "Q");
  // Packed R holds the transpose of the usual factor: (k, j) is the coefficient of column j.
  const Matrix &U = block("gs_r");
  for (int k = 0; k < n; ++k) {
    for (int j = 0; j <= k; ++j) {
      EXPECT_NEAR(R[zpackidx(k, j)], U(j, k), 1e-13 * std::fmax(1.0, std::fabs(U(j, k)))) << k << "," << j;
    }
  }
}

TEST(GramSchmidt, DependentAndNegligibleColumns) {
  // Column 1 is twice column 0.
  const double A[] = {1.0, 2.0, 5.0, 2.0, 4.0, -1.0, -3.0, -6.0, 2.0};
  double Q[9], R[6];
  EXPECT_EQ(zmgs(3, 3, A, Q, R), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Q[i * 3 + 1], 0.0);
  EXPECT_EQ(R[zpackidx(1, 1)], 0.0);
  EXPECT_EQ(R[zpackidx(2, 1)], 0.0);
  EXPECT_NEAR(R[zpackidx(1, 0)], 2.0 * R[zpackidx(0, 0)], 1e-14);
  EXPECT_GT(R[zpackidx(2, 2)], 0.0);
  // A column of norm 1e-160 is zero in the scaling pass and counted as dependent.
  const double B[] = {1.0, 1e-160, 0.0, 0.0};
  double Q2[4], R2[3];
  EXPECT_EQ(zmgs(2, 2, B, Q2, R2), 1);
  EXPECT_EQ(Q2[1], 0.0);
  EXPECT_EQ(Q2[3], 0.0);
  EXPECT_EQ(R2[2], 0.0);
}

}  // namespace
