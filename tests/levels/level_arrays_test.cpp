// The look-up of formatted values and the coding matrices of the orthogonalised
// parameterizations, on level arrays made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "levels/levctx.h"
#include "tests/support/effect_fixture.h"

namespace {

// A CLASS entry of the given levels (already in byte order), as zlevlist leaves it.
struct Entry {
  std::vector<std::string> texts;
  std::vector<char *> ptrs;
  std::vector<int32_t> idx;
  zclsvar c{};

  Entry(std::vector<std::string> levels, int32_t width) {
    for (std::string &t : levels) texts.push_back(t + std::string(static_cast<size_t>(width) - t.size(), ' '));
    for (std::string &t : texts) ptrs.push_back(t.data());
    for (size_t i = 0; i < texts.size(); ++i) idx.push_back(static_cast<int32_t>(10 + i));  // level numbers
    c.width = width;
    c.nlevels = static_cast<int32_t>(texts.size());
    c.levsort = ptrs.data();
    c.levsortidx = idx.data();
  }
  int32_t find(std::string text) {
    text.resize(static_cast<size_t>(c.width), ' ');
    return zlevfind(nullptr, &c, text.data());
  }
};

TEST(LevelLookup, HalvingThenScanning) {
  const std::vector<std::string> six = {"a", "b", "c", "d", "e", "f"};
  std::vector<std::string> seven = six;
  seven.push_back("\xe9t\xe9");  // a level with bytes above 0x7f sorts last
  for (const auto &levels : {six, seven, std::vector<std::string>{"1", "10", "2", "3", "4", "5", "6", "7", "8"}}) {
    Entry e(levels, 12);
    for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(static_cast<int32_t>(10 + i), e.find(levels[i])) << levels[i];
    EXPECT_EQ(-1, e.find("zz"));
    EXPECT_EQ(-1, e.find(""));
    EXPECT_EQ(-1, e.find("0"));
  }
  Entry e(seven, 12);
  EXPECT_EQ(16, e.find("\xe9t\xe9"));
  // A right-aligned formatted number finds its left-justified level.
  Entry numbers({"1", "10", "2", "3", "4", "5", "6", "7", "8"}, 12);
  EXPECT_EQ(11, numbers.find("          10"));
  EXPECT_EQ(12, numbers.find("           2"));
  // Unless the entry keeps leading blanks.
  numbers.c.nojustify = 1;
  EXPECT_EQ(-1, numbers.find("          10"));
}

// Columns of a coding matrix: centred, orthogonal, sum of squares n.
void expect_orthogonal_coding(const double *a, int32_t n) {
  const int32_t m = n - 1;
  for (int32_t j = 0; j < m; ++j) {
    for (int32_t k = j; k < m; ++k) {
      double dot = 0, sum = 0;
      for (int32_t i = 0; i < n; ++i) {
        dot += a[i * m + j] * a[i * m + k];
        sum += a[i * m + j];
      }
      EXPECT_NEAR(j == k ? n : 0.0, dot, 1e-9) << "columns " << j << ", " << k;
      EXPECT_NEAR(0.0, sum, 1e-9) << "column " << j;
    }
  }
}

TEST(LevelCoding, OrthogonalisedParameterizations) {
  levels_test::LevelsHost host;
  host.run([] {
    zpool *pool = qrn_host->hostpool;
    qvvardesc num{}, chr{};
    num.type = qvvar_num;
    chr.type = qvvar_char;
    double values[2 * 5] = {1, 0, 2, 0, 4, 0, 8, 0, 9, 0};
    for (int32_t param : {zpar_oeff, zpar_oref, zpar_opoly, zpar_oord, zpar_obath}) {
      for (qvvardesc *desc : {&num, &chr}) {
        for (int32_t n : {2, 3, 5}) {
          zclsvar c{};
          c.desc = desc;
          c.nlevels = n;
          c.ref = n - 1;
          c.param = param;
          c.values = values;
          zlevcoding(pool, &c);
          ASSERT_NE(nullptr, c.coding) << param << " " << n;
          SCOPED_TRACE("code " + std::to_string(param) + ", " + std::to_string(n) + " levels");
          expect_orthogonal_coding(c.coding, n);
        }
      }
    }
    // No matrix for the plain codes, nor for one level.
    for (int32_t param : {zpar_eff, zpar_ref, zpar_poly, zpar_ord, zpar_bath}) {
      zclsvar c{};
      c.desc = &num;
      c.nlevels = 4;
      c.param = param;
      zlevcoding(pool, &c);
      EXPECT_EQ(nullptr, c.coding) << param;
    }
    // Code 3, three levels, reference last: rows (1, 0), (0, 1), (0, 0) before centring, so
    // the first column is the centred first indicator scaled to sum of squares 3.
    zclsvar c{};
    c.desc = &num;
    c.nlevels = 3;
    c.ref = 2;
    c.param = zpar_oref;
    zlevcoding(pool, &c);
    ASSERT_NE(nullptr, c.coding);
    const double r2 = std::sqrt(2.0);
    EXPECT_NEAR(r2, c.coding[0], 1e-12);
    EXPECT_NEAR(-r2 / 2, c.coding[2], 1e-12);
    EXPECT_NEAR(-r2 / 2, c.coding[4], 1e-12);
    // Code 5 of a numeric variable with a missing level: no NaN comes into the matrix.
    double withmissing[2 * 3] = {1, 0, 2, 0, std::nan(""), 0};
    zclsvar p{};
    p.desc = &num;
    p.nlevels = 3;
    p.ref = 2;
    p.param = zpar_opoly;
    p.values = withmissing;
    zlevcoding(pool, &p);
    ASSERT_NE(nullptr, p.coding);
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(std::isnan(p.coding[k])) << k;
  });
}

}  // namespace
