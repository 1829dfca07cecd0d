// Coding rows of every parameterization and the two in-place direct products.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "design/step/levcode.h"
#include "host/missing.h"
#include "levels/levctx.h"
#include "tests/support/test_host.h"
#include "tests/support/test_pool.h"

namespace {

// A CLASS entry of 4 levels (or as given) under one code and reference level.
struct Entry {
  // The descriptor that var.desc points at. Because var refers into this same object, an Entry has
  // to stay where it was built: a copy's var would still point at the first object's desc and
  // values.
  qvvardesc desc{};
  zclsvar var{};
  std::vector<double> values;  // 16 bytes per level, the value in the first 8
  // Left empty unless a test fills it and sets var.coding by hand. The matrix is stored by rows,
  // one per level with nlevels - 1 columns, so 4 levels take 12 entries.
  std::vector<double> coding;

  // Type 1 makes the variable numeric and 2 character. Levels may be left out or be fewer than
  // nlevels, and the remaining values stay 0; more than nlevels would be written past the end of
  // values.
  Entry(int32_t code, int32_t ref, int32_t nlevels = 4, bool numeric = false, std::vector<double> levels = {}) {
    desc.type = numeric ? 1 : 2;
    var.desc = &desc;
    var.nlevels = nlevels;
    var.param = code;
    var.ref = ref;
    values.assign(2 * static_cast<size_t>(nlevels), 0.0);
    for (size_t i = 0; i < levels.size(); ++i) values[2 * i] = levels[i];
    var.values = values.data();
  }
  // Codes level L with scale s into a fresh buffer of nlevels - 1 columns plus the guard, which is
  // checked and then dropped so that callers compare coded columns only.
  std::vector<double> row(int32_t L, double s = 1.0) {
    const int32_t c = var.nlevels - 1;
    std::vector<double> out(static_cast<size_t>(c) + 1, 77.0);  // a guard after the row
    zlevcode(&var, out.data(), L, c, s);
    EXPECT_EQ(out.back(), 77.0) << "wrote past column " << c;
    out.pop_back();
    return out;
  }
};

constexpr double d4 = 0.6324555320336759;  // code 9's entry for 4 levels

struct RowCase {
  int32_t code, ref, level;
  std::vector<double> expected;
};

TEST(LevelCoding, CodesWithFixedRowsOnFourLevels) {
  // Under effect and reference coding the levels above the reference move down one column: with
  // reference 1, level 2 sets column 1 and level 3 column 2, while level 0 keeps column 0.
  const RowCase cases[] = {
      // effect coding, reference last, middle and first
      {zpar_eff, 3, 0, {1, 0, 0}},
      {zpar_eff, 3, 1, {0, 1, 0}},
      {zpar_eff, 3, 2, {0, 0, 1}},
      {zpar_eff, 3, 3, {-1, -1, -1}},
      {zpar_eff, 1, 0, {1, 0, 0}},
      {zpar_eff, 1, 1, {-1, -1, -1}},
      {zpar_eff, 1, 2, {0, 1, 0}},
      {zpar_eff, 1, 3, {0, 0, 1}},
      {zpar_eff, 0, 0, {-1, -1, -1}},
      {zpar_eff, 0, 1, {1, 0, 0}},
      {zpar_eff, 0, 3, {0, 0, 1}},
      // reference coding: the reference row is all 0
      {zpar_ref, 3, 0, {1, 0, 0}},
      {zpar_ref, 3, 2, {0, 0, 1}},
      {zpar_ref, 3, 3, {0, 0, 0}},
      {zpar_ref, 1, 1, {0, 0, 0}},
      {zpar_ref, 1, 2, {0, 1, 0}},
      {zpar_ref, 0, 0, {0, 0, 0}},
      {zpar_ref, 0, 1, {1, 0, 0}},
      {zpar_ref, 0, 3, {0, 0, 1}},
      // ordinal and its +d/-d form do not depend on the reference level
      {zpar_ord, 3, 0, {0, 0, 0}},
      {zpar_ord, 0, 1, {1, 0, 0}},
      {zpar_ord, 1, 2, {1, 1, 0}},
      {zpar_ord, 3, 3, {1, 1, 1}},
      {zpar_bath, 3, 0, {-d4, -d4, -d4}},
      {zpar_bath, 0, 1, {d4, -d4, -d4}},
      {zpar_bath, 1, 2, {d4, d4, -d4}},
      {zpar_bath, 3, 3, {d4, d4, d4}},
  };
  for (const RowCase &c : cases) {
    Entry e(c.code, c.ref);
    const std::vector<double> got = e.row(c.level);
    for (size_t j = 0; j < c.expected.size(); ++j) {
      // Compares within a few units in the last place, as d4 is a decimal constant that the
      // computed entry need not match to the last bit.
      EXPECT_DOUBLE_EQ(got[j], c.expected[j])
          << "code " << c.code << " ref " << c.ref << " level " << c.level << " column " << j;
    }
  }
}

TEST(LevelCoding, BathFactorForOneAndTwoColumns) {
  // Two levels give one column and three give two. The entry's size depends on the number of
  // levels: 1 for two levels, shown here times the scale 2.5, and 0.75 for three.
  Entry two(zpar_bath, 1, 2), three(zpar_bath, 2, 3);
  EXPECT_EQ(two.row(0, 2.5), (std::vector<double>{-2.5}));
  EXPECT_EQ(two.row(1, 2.5), (std::vector<double>{2.5}));
  EXPECT_EQ(three.row(1), (std::vector<double>{0.75, -0.75}));
}

TEST(LevelCoding, PolynomialPowersOfTheLevelValue) {
  Entry numeric(zpar_poly, 3, 4, true, {-2, 0, 5, 7});
  EXPECT_EQ(numeric.row(0), (std::vector<double>{-2, 4, -8}));
  EXPECT_EQ(numeric.row(1), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(numeric.row(2), (std::vector<double>{5, 25, 125}));
  // The scale multiplies the finished powers and is not itself raised: 25 * -0.5 is -12.5, where
  // squaring the scaled value -2.5 would give 6.25.
  EXPECT_EQ(numeric.row(2, -0.5), (std::vector<double>{-2.5, -12.5, -62.5}));
  // a character variable's level L counts as L + 1, whatever its stored value
  Entry text(zpar_poly, 3, 4, false, {9, 9, 9, 9});
  EXPECT_EQ(text.row(2), (std::vector<double>{3, 9, 27}));
  EXPECT_EQ(text.row(0), (std::vector<double>{1, 1, 1}));
  // a missing level value is not 0: its powers are missing
  Entry missing(zpar_poly, 1, 2, true, {standard_missing(), 1});
  EXPECT_TRUE(std::isnan(missing.row(0)[0]));
}

TEST(LevelCoding, OrthogonalisedCodesScaleTheirMatrixRow) {
  for (int32_t code : {zpar_oeff, zpar_oref, zpar_opoly, zpar_oord, zpar_obath}) {
    for (int32_t ref : {0, 1, 3}) {
      Entry e(code, ref);
      e.coding.resize(12);
      // Quarters from -1 to 1.75 are exact in binary, so the scaled results can be compared with
      // EXPECT_EQ. Level 2, column 1 is entry 7, which is 0.75 and comes back as 1.5.
      for (size_t i = 0; i < 12; ++i) e.coding[i] = 0.25 * static_cast<double>(i) - 1.0;
      // Set after the resize, since growing the vector may move its buffer and leave an earlier
      // pointer dangling.
      e.var.coding = e.coding.data();
      for (int32_t L = 0; L < 4; ++L) {
        const std::vector<double> got = e.row(L, 2.0);
        for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(got[j], 2.0 * e.coding[3 * L + j]) << code << " " << ref << " " << L;
      }
    }
  }
}

// The coding rows of all four levels under a coding matrix made by levelization.
std::vector<std::vector<double>> orthogonal_rows(int32_t code, int32_t ref, bool numeric, std::vector<double> levels) {
  std::vector<std::vector<double>> rows;
  zuv::test::TestHost host;
  zuv::test::TestPool pool;
  host.run([&] {
    Entry e(code, ref, 4, numeric, levels);
    zlevcoding(pool.pool(), &e.var);
    // Without a matrix the result stays empty, and the callers' size assertion stops the test
    // before any row is indexed.
    if (e.var.coding == nullptr) return;
    for (int32_t L = 0; L < 4; ++L) rows.push_back(e.row(L));
  });
  return rows;
}

// Sums over the rows, so each level counts once, with no weighting by how many observations it
// has.
double column_dot(const std::vector<std::vector<double>> &a, int32_t i, const std::vector<std::vector<double>> &b,
                  int32_t j) {
  double sum = 0.0;
  for (size_t r = 0; r < a.size(); ++r) sum += a[r][i] * b[r][j];
  return sum;
}

TEST(LevelCoding, OrthogonalisedCodesAreCentredOrthogonalWithSumsOfSquaresN) {
  for (int32_t code : {zpar_oeff, zpar_oref, zpar_opoly, zpar_oord, zpar_obath}) {
    for (int32_t ref : {0, 1, 3}) {
      SCOPED_TRACE(testing::Message() << "code " << code << " reference " << ref);
      // No level values are passed: for a character variable the polynomial scores come from the
      // level's position, so the zeros in values do not matter.
      const auto m = orthogonal_rows(code, ref, false, {});
      ASSERT_EQ(m.size(), 4u);
      for (int32_t j = 0; j < 3; ++j) {
        double sum = 0.0;
        for (const auto &row : m) sum += row[j];
        EXPECT_NEAR(sum, 0.0, 1e-12) << "column " << j;
        // Each column's squares sum to the number of levels, 4, and not to 1; the products of
        // different columns sum to 0.
        for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(column_dot(m, j, m, k), j == k ? 4.0 : 0.0, 1e-12) << j << "," << k;
      }
    }
  }
}

TEST(LevelCoding, OrthogonalPolynomialsSpanThePolynomialsOfEachDegree) {
  // R's contr.poly columns of 4 levels, equally spaced and at the scores 1, 2, 4, 8.
  std::ifstream in(zuv::test::source_path("tests/fixtures/design/poly.csv"));
  std::string line;
  // Drops the header line, which std::stod could not convert.
  std::getline(in, line);
  std::vector<std::vector<double>> even, uneven;
  std::vector<double> scores;
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::vector<double> v;
    for (std::string f; std::getline(fields, f, ',');) v.push_back(std::stod(f));
    // One score, then three columns for equal spacing and three for the scores.
    ASSERT_EQ(v.size(), 7u);
    scores.push_back(v[0]);
    even.push_back({v[1], v[2], v[3]});
    uneven.push_back({v[4], v[5], v[6]});
  }
  ASSERT_EQ(scores.size(), 4u);
  const struct {
    bool numeric;
    const std::vector<std::vector<double>> &r;
  } cases[] = {{false, even}, {true, uneven}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.numeric ? "numeric scores" : "equal spacing");
    // Both cases get the scores 1, 2, 4, 8. The character entry is expected to ignore them and
    // match the equally spaced columns.
    const auto m = orthogonal_rows(zpar_opoly, 3, c.numeric, scores);
    ASSERT_EQ(m.size(), 4u);
    // Column k lies in the span of R's first k + 1 columns, which are orthonormal.
    for (int32_t k = 0; k < 3; ++k) {
      // Adds the squared projections onto R's columns 0 to k; the total reaches the column's own
      // sum of squares only if it lies in their span. Sign and length then need not agree: a
      // column of twice R's first one projects to 2, and 2 squared is its sum of squares, 4.
      double inside = 0.0;
      for (int32_t j = 0; j <= k; ++j) inside += column_dot(m, k, c.r, j) * column_dot(m, k, c.r, j);
      EXPECT_NEAR(inside, column_dot(m, k, m, k), 1e-10) << "column " << k;
    }
  }
}

TEST(LevelCoding, MissingScaleReachesOnlyTheEntriesItSets) {
  const double m = standard_missing();
  Entry eff(zpar_eff, 3);
  // Effect coding stores plain zeros beside the one scaled entry, so only column 1 becomes
  // missing. The reference row below has -1 in all three columns, so there every entry does.
  const std::vector<double> a = eff.row(1, m);
  EXPECT_EQ(a[0], 0.0);
  EXPECT_TRUE(is_missing(a[1]));
  EXPECT_EQ(a[2], 0.0);
  for (double v : eff.row(3, m)) EXPECT_TRUE(is_missing(v));
  // with a coding matrix, zeros times the missing value are missing too
  Entry orth(zpar_oref, 3);
  orth.coding = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  orth.var.coding = orth.coding.data();
  for (double v : orth.row(0, m)) EXPECT_TRUE(is_missing(v));
}

TEST(LevelCoding, NoColumnsLeavesTheRowUntouched) {
  // One level leaves no columns, and that level is also the reference, whose row would otherwise
  // be filled with -1.
  Entry e(zpar_eff, 0, 1);
  double out[2] = {5.0, 6.0};
  zlevcode(&e.var, out, 0, 0, 1.0);
  EXPECT_EQ(out[0], 5.0);
  EXPECT_EQ(out[1], 6.0);
}

TEST(DirectProducts, InPlaceExpansionBothWays) {
  // The buffer must hold the whole product, 2 * 2 entries, although only the first two are input.
  // zkronexp lets v vary fastest: 2 * 1, 2 * 10, 3 * 1, 3 * 10. zkronpre lets v vary slowest.
  double u[4] = {2, 3, 0, 0};
  const double v[2] = {1, 10};
  zkronexp(u, 2, v, 2);
  EXPECT_EQ(std::vector<double>(u, u + 4), (std::vector<double>{2, 20, 3, 30}));
  double w[4] = {2, 3, 0, 0};
  zkronpre(w, 2, v, 2);
  EXPECT_EQ(std::vector<double>(w, w + 4), (std::vector<double>{2, 3, 20, 30}));

  // three by three, where every entry is moved before it is read
  double big[9] = {1, 2, 3};
  const double f[3] = {1, 10, 100};
  // Filling the buffer from the front would put 1 * 10 over the 2 in slot 1 before that 2 had been
  // multiplied.
  zkronexp(big, 3, f, 3);
  EXPECT_EQ(std::vector<double>(big, big + 9), (std::vector<double>{1, 10, 100, 2, 20, 200, 3, 30, 300}));
  double pre[9] = {1, 2, 3};
  zkronpre(pre, 3, f, 3);
  EXPECT_EQ(std::vector<double>(pre, pre + 9), (std::vector<double>{1, 2, 3, 10, 20, 30, 100, 200, 300}));

  double one[3] = {4, 0, 0};
  zkronexp(one, 1, f, 3);  // a = 1: v times u[0]
  EXPECT_EQ(std::vector<double>(one, one + 3), (std::vector<double>{4, 40, 400}));
  double scaled[2] = {4, 5};
  const double half = 0.5;
  zkronpre(scaled, 2, &half, 1);  // n = 1 scales in place
  EXPECT_EQ(std::vector<double>(scaled, scaled + 2), (std::vector<double>{2, 2.5}));
  // A length of 0 on either side, the buffer's here and the factor's in the next call, leaves the
  // buffer as the scaling above made it.
  zkronexp(scaled, 0, f, 3);
  zkronpre(scaled, 2, f, 0);
  EXPECT_EQ(std::vector<double>(scaled, scaled + 2), (std::vector<double>{2, 2.5}));
}

}  // namespace
