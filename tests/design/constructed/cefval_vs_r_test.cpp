// Spline and polynomial values of constructed effects against R (fixtures/design/
// make_splines.R): B-spline columns over knot sets placed by zknots equal splineDesign's,
// natural cubic columns span ns's space, and polynomial terms equal poly(raw = TRUE)'s.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "design/constructed/cefopt.h"
#include "design/constructed/cefval.h"
#include "design/constructed/knots.h"
#include "host/missing.h"
#include "tests/support/test_host.h"
#include "tests/support/test_pool.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Splits each line after the header on bare commas, without support for quoted cells, and leaves
// number conversion to the caller. A file that cannot be opened gives an empty result, not an
// error, so it shows only in what a test checks afterwards.
Rows read_csv(const std::string &name) {
  std::ifstream in(zuv::test::source_path("tests/fixtures/design/" + name));
  Rows rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, ',')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// A design with numeric entries over the given ranges and one constructed effect, and a
// context holding the current values.
struct OneEffect {
  // Each range is stored as a centre and a half-width: {0, 4} becomes 2 and 2. The descriptors are
  // sized before the loop because the entries keep their addresses. The design and context point
  // into this object's own members, so a copy would still refer to the original.
  explicit OneEffect(std::vector<std::pair<double, double>> ranges) {
    descs.resize(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
      const auto [lo, hi] = ranges[i];
      vars.push_back(zcontvar{&descs[i], lo < hi ? 2 : 1, (hi + lo) / 2, (hi - lo) / 2});
      entries.push_back(static_cast<int32_t>(i));
    }
    contvals.assign(ranges.size(), 0.0);
    design.nvars = static_cast<int32_t>(vars.size());
    design.vars = vars.data();
    design.ncef = 1;
    design.cefs = &cef;
    ctx.design = &design;
    ctx.contvals = contvals.data();
    cef.nnum = design.nvars;
    cef.num = entries.data();
  }
  // The assignment may move the vector's storage, so the context's pointer is set again before
  // each evaluation. The effect needs its buffer from size_values first. The result is a copy,
  // which the next call does not overwrite.
  std::vector<double> values(const std::vector<double> &x) {
    contvals = x;
    ctx.contvals = contvals.data();
    zcefval(&ctx, &cef);
    return std::vector<double>(cef.values, cef.values + cef.nvals);
  }
  void size_values(int32_t n) {
    cef.nvals = n;
    // The filler -99 makes a column that the evaluation leaves unwritten fail its comparison
    // instead of passing as 0.
    buffer.assign(static_cast<size_t>(n), -99.0);
    cef.values = buffer.data();
  }

  std::vector<qvvardesc> descs;
  std::vector<zcontvar> vars;
  std::vector<int32_t> entries;
  std::vector<double> contvals, buffer;
  zdesinfo design{};
  zdesctx ctx{};
  zcef cef{};
  zcefdesc opts{};
};

// lo and hi are the range of the data, while low and high are the bounds requested for the outer
// knots, with the missing value standing for no bound. For zknot_full, nknots counts the whole
// sequence in list, boundary knots included.
struct SetUpKnots {
  double lo, hi;
  int32_t degree;
  uint8_t method;
  int32_t nknots;
  bool repeat;
  double low, high;
  std::vector<double> list;
};

TEST(CefValuesVsR, BSplineColumnsOfPlacedKnotsEqualSplineDesign) {
  const double m = standard_missing();
  const std::map<std::string, SetUpKnots> sets = {
      {"equal", {0, 4, 3, zknot_equal, 3, false, m, m, {}}},
      {"repeated", {0, 4, 3, zknot_equal, 3, true, m, m, {}}},
      {"bounds", {0, 4, 3, zknot_equal, 3, false, -3, 7, {}}},
      {"degree0", {0, 3, 0, zknot_equal, 2, false, m, m, {}}},
      {"list2", {0, 4, 2, zknot_list, 2, false, m, m, {1, 2.5}}},
      {"full", {0, 4, 3, zknot_full, 9, false, m, m, {-1, 0, 0, 1, 2, 3, 4, 4, 5}}},
      {"two", {0, 3, 3, zknot_equal, 2, false, m, m, {}}},
  };
  std::map<std::string, std::vector<double>> want_knots;
  for (const auto &r : read_csv("knots.csv")) want_knots[r[0]].push_back(std::stod(r[2]));
  // Keyed by set, then observation, then column. The file repeats x on each row of an observation,
  // so rewriting it is harmless.
  std::map<std::string, std::map<int, std::pair<double, std::map<int, double>>>> want;
  for (const auto &r : read_csv("bspline.csv")) {
    auto &obs = want[r[0]][std::stoi(r[1])];
    obs.first = std::stod(r[2]);
    obs.second[std::stoi(r[3])] = std::stod(r[4]);
  }
  ASSERT_EQ(sets.size(), want.size());
  int32_t compared = 0;
  for (const auto &[name, s] : sets) {
    SCOPED_TRACE(name);
    zuv::test::TestPool pool;
    OneEffect e({{s.lo, s.hi}});
    e.cef.kind = zcef_spline;
    e.cef.opts = &e.opts;
    e.opts.splbasis = 1;
    e.opts.spldegree = s.degree;
    e.opts.splknotmeth = s.method;
    e.opts.splnknots = s.nknots;
    e.opts.splrangesw = s.repeat;
    e.opts.spllowbound = s.low;
    e.opts.splhighbound = s.high;
    e.opts.splvalues = const_cast<double *>(s.list.data());
    // zknots sets the knots and the column count, so the value buffer can be sized only after it.
    // The knots are then compared exactly, whereas the column values get a tolerance.
    ASSERT_EQ(0, zknots(&e.cef, &e.design, pool.pool(), nullptr));
    EXPECT_EQ(want_knots[name], std::vector<double>(e.opts.splknots[0], e.opts.splknots[0] + e.opts.splknotcnt[0]));
    e.size_values(e.cef.ncols);
    for (const auto &[obs, row] : want[name]) {
      const std::vector<double> got = e.values({row.first});
      ASSERT_EQ(row.second.size(), got.size()) << obs;
      double sum = 0;
      for (const auto &[col, value] : row.second) {
        EXPECT_NEAR(value, got[static_cast<size_t>(col)], 1e-12) << "x " << row.first << " column " << col;
        sum += got[static_cast<size_t>(col)];
        ++compared;
      }
      // B-spline columns over a full basis add up to 1 at any x within the boundary knots, which
      // checks the columns together, independently of the fixture's values.
      EXPECT_NEAR(1.0, sum, 1e-12) << row.first;
    }
  }
  // The total guards against loops that pass because a fixture held too few rows.
  EXPECT_EQ(279, compared);
}

TEST(CefValuesVsR, TwoInteriorKnotsAtTheLowerBoundFillTheFirstFourColumns) {
  zuv::test::TestPool pool;
  OneEffect e({{0, 3}, {10, 13}});
  e.cef.kind = zcef_spline;
  e.cef.opts = &e.opts;
  e.opts.splbasis = 1;
  e.opts.spldegree = 3;
  e.opts.splknotmeth = zknot_equal;
  e.opts.splnknots = 2;
  e.opts.spllowbound = e.opts.splhighbound = standard_missing();
  ASSERT_EQ(0, zknots(&e.cef, &e.design, pool.pool(), nullptr));
  // Each constituent has 2 interior knots + degree 3 + 1 = 6 columns, so the first owns columns 0
  // to 5 and the second 6 to 11.
  ASSERT_EQ(12, e.cef.ncols);
  e.size_values(12);
  const std::vector<double> v = e.values({0, 13});
  // A cubic has four nonzero columns inside a knot interval. Column 3 is positive at x = 0 only
  // because the boundary knot lies slightly below 0; exactly on the knot it would be 0. The value
  // is tiny, so the check is for sign, not size.
  for (int32_t c = 0; c < 4; ++c) EXPECT_GT(v[c], 0) << c;
  for (int32_t c = 4; c < 8; ++c) EXPECT_EQ(0, v[c]) << c;
  // The second constituent at its upper bound: the last four columns of its block.
  for (int32_t c = 6; c < 8; ++c) EXPECT_EQ(0, v[c]) << c;
  for (int32_t c = 8; c < 12; ++c) EXPECT_GT(v[c], 0) << c;
}

// Least-squares residual of y on the columns of X (rows x k), by the normal equations.
double residual(const std::vector<std::vector<double>> &X, const std::vector<double> &y) {
  const size_t k = X[0].size(), n = X.size();
  // Each row holds X'X with X'y as an extra last column, to be solved in place. The columns of X
  // must be linearly independent, or a pivot vanishes.
  std::vector<std::vector<double>> A(k, std::vector<double>(k + 1, 0));
  for (size_t i = 0; i < n; ++i) {
    for (size_t p = 0; p < k; ++p) {
      for (size_t q = 0; q < k; ++q) A[p][q] += X[i][p] * X[i][q];
      A[p][k] += X[i][p] * y[i];
    }
  }
  for (size_t p = 0; p < k; ++p) {
    size_t best = p;
    for (size_t r = p + 1; r < k; ++r) {
      if (std::fabs(A[r][p]) > std::fabs(A[best][p])) best = r;
    }
    std::swap(A[p], A[best]);
    // Rows above the pivot are cleared as well as those below, which leaves a diagonal system:
    // coefficient p is then A[p][k] / A[p][p] without back substitution.
    for (size_t r = 0; r < k; ++r) {
      if (r == p) continue;
      // The factor is taken before the inner loop, whose first step overwrites A[r][p].
      const double f = A[r][p] / A[p][p];
      for (size_t c = p; c <= k; ++c) A[r][c] -= f * A[p][c];
    }
  }
  double ss = 0;
  for (size_t i = 0; i < n; ++i) {
    double fit = 0;
    for (size_t p = 0; p < k; ++p) fit += X[i][p] * A[p][k] / A[p][p];
    ss += (y[i] - fit) * (y[i] - fit);
  }
  return std::sqrt(ss);
}

TEST(CefValuesVsR, NaturalCubicColumnsSpanNs) {
  std::map<int, std::pair<double, std::vector<double>>> ns;
  for (const auto &r : read_csv("natural.csv")) {
    auto &o = ns[std::stoi(r[0])];
    o.first = std::stod(r[1]);
    // Values are appended in file order, so the rows of one observation must already be in column
    // order.
    o.second.push_back(std::stod(r[3]));
  }
  ASSERT_EQ(9u, ns.size());
  OneEffect e({{0, 4}});
  const std::vector<double> knots = {0, 1, 2, 3, 4};
  double *kp = const_cast<double *>(knots.data());
  int32_t count = 5;
  e.cef.kind = zcef_spline;
  e.cef.opts = &e.opts;
  e.opts.splbasis = 2;
  e.opts.splnatural = 1;
  // The constant and x give two columns and five knots give three natural cubic ones, which makes
  // the five set in splcols. The knots are supplied directly here, without zknots.
  e.opts.splpowers = 2;
  e.opts.spldegree = 3;
  e.opts.splknots = &kp;
  e.opts.splknotcnt = &count;
  e.opts.splcols = 5;
  e.size_values(5);
  std::vector<std::vector<double>> ours, theirs;
  for (const auto &[obs, o] : ns) {
    ours.push_back(e.values({o.first}));
    theirs.push_back(o.second);
    ASSERT_EQ(5u, o.second.size());
  }
  // Each basis lies in the other's span, and both have five columns.
  for (size_t c = 0; c < 5; ++c) {
    std::vector<double> y, z;
    for (size_t i = 0; i < ours.size(); ++i) {
      y.push_back(ours[i][c]);
      z.push_back(theirs[i][c]);
    }
    // The two bases differ column by column, so they are compared as spaces: every column of one
    // must be fitted by the other with almost no residual, in both directions.
    EXPECT_LT(residual(theirs, y), 1e-9) << c;
    EXPECT_LT(residual(ours, z), 1e-9) << c;
  }
  // Linear outside the boundary knots: the knot columns vanish below the first.
  EXPECT_EQ((std::vector<double>{1, -0.5, 0, 0, 0}), ours[0]);
}

// Exponents of a term as R names it: "2.1" is x^2 y.
std::string exponents(const zcefpoly *p, const int32_t *term, int32_t degree) {
  // A term lists one variable index per factor, repeats included. With two variables, {0, 0, 1}
  // counts to {2, 1} and gives "2.1".
  std::vector<int> e(static_cast<size_t>(p->pnvars), 0);
  for (int32_t f = 0; f < degree; ++f) ++e[static_cast<size_t>(term[f])];
  std::string s;
  for (size_t k = 0; k < e.size(); ++k) s += (k > 0 ? "." : "") + std::to_string(e[k]);
  return s;
}

TEST(CefValuesVsR, PolynomialTermsEqualRawPoly) {
  const Rows data = read_csv("polydata.csv");
  std::map<std::string, std::map<int, std::map<std::string, double>>> want;
  for (const auto &r : read_csv("polyraw.csv")) want[r[0]][std::stoi(r[1])][r[2]] = std::stod(r[3]);
  int32_t compared = 0;
  for (const auto &[set, nvars, degree] : {std::tuple{"xy3", 2, 3}, std::tuple{"xyz2", 3, 2}}) {
    SCOPED_TRACE(set);
    zuv::test::TestHost host;
    // The loop's names are captured by copy because C++17 does not let a lambda capture structured
    // bindings directly. A failed ASSERT leaves only the lambda, so the final count also catches a
    // set that stopped early.
    host.run([&, set = set, nvars = nvars, degree = degree] {
      OneEffect e({{-3, 3}, {-2, 3}, {-2, 2}});
      zcefpoly p{};
      p.pnvars = nvars;
      p.pdegree = degree;
      ASSERT_EQ(0, zpolterms(&p));
      p.pvars = e.entries.data();
      std::vector<double> work(3);
      p.pstdval = work.data();
      e.cef.kind = zcef_polynomial;
      e.cef.poly = &p;
      e.size_values(p.pnterms);
      // Each term's R name, in our order.
      std::vector<std::string> names;
      // Terms are stored back to back by degree, and a term of degree d takes d entries, hence the
      // step. For two variables and degree 3 that is 2 * 1 + 3 * 2 + 4 * 3 = 20 entries.
      const int32_t *term = p.ptermidx;
      for (int32_t d = 1; d <= degree; ++d) {
        for (int32_t t = 0; t < p.pperdegree[d - 1]; ++t, term += d) names.push_back(exponents(&p, term, d));
      }
      for (const auto &[obs, row] : want[set]) {
        std::vector<double> x;
        for (int32_t k = 0; k < 3; ++k) x.push_back(std::stod(data[static_cast<size_t>(obs)][static_cast<size_t>(k)]));
        const std::vector<double> got = e.values(x);
        ASSERT_EQ(row.size(), got.size());
        for (size_t c = 0; c < got.size(); ++c) {
          // Terms are matched by exponents, not position, so the two term orders need not agree.
          ASSERT_TRUE(row.count(names[c])) << names[c];
          EXPECT_NEAR(row.at(names[c]), got[c], 1e-12) << names[c];
          ++compared;
        }
      }
    });
  }
  // Both sets have nine terms, 2 + 3 + 4 and 3 + 6, at six observations each.
  EXPECT_EQ(6 * 9 + 6 * 9, compared);
}

}  // namespace
