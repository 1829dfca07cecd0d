// Constructed-effect values worked by hand: multimember counts and weights with and without
// normalisation, collections of values and codings, truncated power bases, standardised
// polynomials with missing factors, lookups through their maps, shared values, and the
// library look-ups (column tables, active columns, columns by formatted value).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "design/constructed/ceflookup.h"
#include "design/constructed/cefopt.h"
#include "design/constructed/cefval.h"
#include "host/missing.h"
#include "tests/support/test_pool.h"

namespace {

// CLASS entries (level counts, reference last, effect coding), numeric entries and the
// current observation; constructed effects are added by the tests.
struct Hand {
  Hand(std::vector<int32_t> nlevels, int32_t nvars, uint8_t flags = zdes_fullrank) {
    classes.resize(nlevels.size());
    for (size_t i = 0; i < nlevels.size(); ++i) {
      classes[i].nlevels = nlevels[i];
      classes[i].ref = nlevels[i] - 1;
      classes[i].param = zpar_eff;
    }
    vars.resize(static_cast<size_t>(nvars));
    levidx.assign(nlevels.size(), -1);
    contvals.assign(static_cast<size_t>(nvars), 0.0);
    design.flags = flags;
    design.nclass = static_cast<int32_t>(classes.size());
    design.classes = classes.data();
    design.nvars = nvars;
    design.vars = vars.data();
    ctx.design = &design;
  }
  zcef &add(int32_t kind, int32_t nvals) {
    cefs.emplace_back();
    buffers.emplace_back(static_cast<size_t>(nvals), -99.0);
    zcef &c = cefs.back();
    c.kind = kind;
    c.nvals = c.ncols = nvals;
    return c;
  }
  // Pointers into the vectors are taken once every effect has been added.
  void seal() {
    for (size_t i = 0; i < buffers.size(); ++i) cefs[i].values = buffers[i].data();
    design.ncef = static_cast<int32_t>(cefs.size());
    design.cefs = cefs.data();
    ctx.levidx = levidx.data();
    ctx.contvals = contvals.data();
  }
  std::vector<double> eval(int32_t c, std::vector<int32_t> levels, std::vector<double> values = {}) {
    levidx = levels;
    if (!values.empty()) contvals = values;
    ctx.levidx = levidx.data();
    ctx.contvals = contvals.data();
    zcefval(&ctx, &cefs[static_cast<size_t>(c)]);
    const zcef &t = cefs[static_cast<size_t>(c)];
    return std::vector<double>(t.values, t.values + t.ncols);
  }

  std::vector<zclsvar> classes;
  std::vector<zcontvar> vars;
  std::vector<int32_t> levidx;
  std::vector<double> contvals;
  std::vector<zcef> cefs;
  std::vector<std::vector<double>> buffers;
  zdesinfo design{};
  zdesctx ctx{};
};

using V = std::vector<double>;

// Two CLASS constituents whose levels (a b c) and (b c d) form the union a b c d.
struct Multi : Hand {
  explicit Multi(bool normalise, bool weighted) : Hand({3, 3}, 2) {
    zcef &c = add(zcef_multimember, 4);
    c.ncls = 2;
    c.cls = cls;
    c.colmaps = maps;
    c.mmnorm = normalise;
    if (weighted) {
      c.nnum = 2;
      c.num = num;
    }
    seal();
  }
  int32_t cls[2] = {0, 1}, num[2] = {0, 1};
  int32_t first[3] = {0, 1, 2}, second[3] = {1, 2, 3};
  int32_t *maps[2] = {first, second};
};

TEST(CefValues, MultimemberCountsAndWeights) {
  struct Case {
    const char *what;
    bool normalise, weighted;
    std::vector<int32_t> levels;
    V weights, want;
    double sum;
  };
  const Case cases[] = {
      {"both at b, counted", false, false, {1, 0}, {}, {0, 2, 0, 0}, 2},
      {"both at b, normalised", true, false, {1, 0}, {}, {0, 1, 0, 0}, 2},
      {"a and d, normalised", true, false, {0, 2}, {}, {0.5, 0, 0, 0.5}, 2},
      {"weights summing to exactly 0 stay", true, true, {0, 2}, {0.3, -0.3}, {0.3, 0, 0, -0.3}, 0},
      {"a tiny sum gives zeros", true, true, {0, 2}, {1e-13, 0}, {0, 0, 0, 0}, 1e-13},
      {"weights without normalising", false, true, {2, 1}, {2.5, 4}, {0, 0, 6.5, 0}, 6.5},
      {"no constituent has a level", true, false, {-1, -1}, {}, {0, 0, 0, 0}, 0},
      {"one constituent without a level", true, true, {-1, 1}, {7, 3}, {0, 0, 1, 0}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Multi m(c.normalise, c.weighted);
    EXPECT_EQ(c.want, m.eval(0, c.levels, c.weights));
    EXPECT_EQ(c.sum, m.cefs[0].sumwgt);
  }
  // A missing weight under normalisation: zeros, not missing values.
  Multi m(true, true);
  EXPECT_EQ((V{0, 0, 0, 0}), m.eval(0, {0, 1}, {standard_missing(), 1}));
}

TEST(CefValues, CollectionsOfValuesAndCodings) {
  // x, then A (3 levels), then B (2 levels).
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "full rank" : "less than full rank");
    Hand h({3, 2}, 1, full ? zdes_fullrank : 0);
    int32_t num[1] = {0}, cls[2] = {0, 1};
    zcef &c = h.add(zcef_collection, full ? 4 : 6);
    c.nnum = 1;
    c.num = num;
    c.ncls = 2;
    c.cls = cls;
    h.seal();
    if (full) {
      EXPECT_EQ((V{2.5, 1, 0, 1}), h.eval(0, {0, 0}, {2.5}));
      EXPECT_EQ((V{2.5, -1, -1, -1}), h.eval(0, {2, 1}, {2.5}));
      EXPECT_EQ((V{-4, 0, 0, 1}), h.eval(0, {-1, 0}, {-4}));
    } else {
      EXPECT_EQ((V{2.5, 1, 0, 0, 1, 0}), h.eval(0, {0, 0}, {2.5}));
      EXPECT_EQ((V{-4, 0, 0, 0, 0, 1}), h.eval(0, {-1, 1}, {-4}));
    }
  }
}

TEST(CefValues, TruncatedPowerBases) {
  struct Case {
    const char *what;
    int32_t degree;
    uint8_t powers;
    double x;
    V want;
  };
  // Knots 1, 1, 2: the repeated knot's power is one less.
  const Case cases[] = {
      {"below every knot", 2, 2, 0.5, {1, 0.5, 0.25, 0, 0, 0}},
      {"between the knots", 2, 2, 1.5, {1, 1.5, 2.25, 0.25, 0.5, 0}},
      {"past the last", 2, 2, 3, {1, 3, 9, 4, 2, 1}},
      {"powers without the intercept", 2, 1, 3, {3, 9, 4, 2, 1}},
      {"knots only", 2, 0, 3, {4, 2, 1}},
      {"degree 1", 1, 2, 3, {1, 3, 2, 1, 1}},
      {"degree 0: steps", 0, 2, 1.5, {1, 1, 1, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Hand h({}, 1);
    const V knots = {1, 1, 2};
    double *kp = const_cast<double *>(knots.data());
    int32_t count = 3, num[1] = {0};
    zcefdesc o{};
    o.splbasis = 2;
    o.spldegree = c.degree;
    o.splpowers = c.powers;
    o.splknots = &kp;
    o.splknotcnt = &count;
    o.splcols = static_cast<int32_t>(c.want.size());
    zcef &e = h.add(zcef_spline, o.splcols);
    e.nnum = 1;
    e.num = num;
    e.opts = &o;
    h.seal();
    EXPECT_EQ(c.want, h.eval(0, {}, {c.x}));
  }
}

TEST(CefValues, NaturalCubicBlocksPerConstituent) {
  // Two constituents with knots 0, 1, 2 and no polynomial part: one column each.
  Hand h({}, 2);
  const V knots = {0, 1, 2};
  double *kp[2] = {const_cast<double *>(knots.data()), const_cast<double *>(knots.data())};
  int32_t count[2] = {3, 3}, num[2] = {0, 1};
  zcefdesc o{};
  o.splbasis = 2;
  o.splnatural = 1;
  o.spldegree = 3;
  o.splknots = kp;
  o.splknotcnt = count;
  o.splcols = 1;
  zcef &e = h.add(zcef_spline, 2);
  e.nnum = 2;
  e.num = num;
  e.opts = &o;
  h.seal();
  // d0(x) = (x^3 - (x-2)^3+) / 2 - ((x-1)^3+ - (x-2)^3+) / 1
  const V v = h.eval(0, {}, {1.5, 3});
  EXPECT_DOUBLE_EQ(1.5 * 1.5 * 1.5 / 2 - 0.125, v[0]);
  EXPECT_DOUBLE_EQ((27.0 - 1) / 2 - (8.0 - 1), v[1]);
}

// A polynomial of x and y, degree 2, from the term tables zpolterms makes.
struct Poly : Hand {
  explicit Poly(uint8_t mode) : Hand({}, 2) {
    p.pnvars = 2;
    p.pdegree = 2;
    p.pstdmode = mode;
    p.pvars = vars2;
    p.ploc = loc;
    p.pscale = scale;
    p.pstdval = work;
    p.pperdegree = per;
    p.pcumterms = cum;
    p.pdegend = cum;
    p.ptermstart = starts;
    zcef &c = add(zcef_polynomial, 5);
    c.poly = &p;
    seal();
  }
  int32_t vars2[2] = {0, 1}, per[2] = {2, 3}, cum[3] = {0, 2, 5}, starts[2] = {0, 1};
  double loc[2] = {1, -2}, scale[2] = {2, 4}, work[2] = {};
  zcefpoly p{};
};

TEST(CefValues, PolynomialsRawStandardisedAndMissing) {
  const double x = 3, y = 2;
  EXPECT_EQ((V{x, y, x * x, x * y, y * y}), Poly(0).eval(0, {}, {x, y}));
  // Centred, scaled, and both: s = (x - location) / scale.
  const double cx = x - 1, cy = y + 2, sx = x / 2, sy = y / 4, bx = (x - 1) / 2, by = (y + 2) / 4;
  EXPECT_EQ((V{cx, cy, cx * cx, cx * cy, cy * cy}), Poly(1).eval(0, {}, {x, y}));
  EXPECT_EQ((V{sx, sy, sx * sx, sx * sy, sy * sy}), Poly(2).eval(0, {}, {x, y}));
  EXPECT_EQ((V{bx, by, bx * bx, bx * by, by * by}), Poly(3).eval(0, {}, {x, y}));
  // A missing y: the products with it are the standard missing value.
  const V m = Poly(0).eval(0, {}, {x, standard_missing()});
  EXPECT_EQ(x, m[0]);
  EXPECT_EQ(x * x, m[2]);
  for (int32_t k : {3, 4}) {
    uint64_t bits;
    std::memcpy(&bits, &m[static_cast<size_t>(k)], 8);
    const double dot = standard_missing();
    uint64_t want;
    std::memcpy(&want, &dot, 8);
    EXPECT_EQ(want, bits) << k;
  }
}

TEST(CefValues, SharedValuesAreComputedOnceForTheOwner) {
  Poly h(0);
  // Two more effects that read the owner's second and fifth values.
  h.cefs.resize(3);
  for (int32_t k : {1, 2}) {
    h.cefs[static_cast<size_t>(k)].kind = zcef_polynomial;
    h.cefs[static_cast<size_t>(k)].sharesvals = 1;
    h.cefs[static_cast<size_t>(k)].owner = 0;
    h.cefs[static_cast<size_t>(k)].ncols = 1;
  }
  h.design.ncef = 3;
  h.design.cefs = h.cefs.data();
  h.cefs[0].sharesvals = 1;
  h.cefs[1].values = h.buffers[0].data() + 1;
  h.cefs[2].values = h.buffers[0].data() + 4;
  h.contvals = {2, 5};
  h.ctx.contvals = h.contvals.data();
  zcefval(&h.ctx, &h.cefs[2]);
  EXPECT_EQ(1, h.cefs[0].evaluated);
  EXPECT_EQ(25, h.cefs[2].values[0]);
  // Marked: a new observation is not computed until the marks are cleared.
  h.contvals = {7, 7};
  zcefval(&h.ctx, &h.cefs[1]);
  EXPECT_EQ(5, h.cefs[1].values[0]);
  h.cefs[0].evaluated = 0;
  zcefval(&h.ctx, &h.cefs[1]);
  EXPECT_EQ(7, h.cefs[1].values[0]);
}

// A lookup whose key is CLASS entry 0 (3 levels) and whose column variable is entry 1
// (3 levels, map columns from level 1); the value variable is entry 2 (3 levels).
struct Lookup : Hand {
  Lookup() : Hand({3, 3, 3}, 1) {
    r.leveloff = 1;
    r.nkeys = 1;
    r.keys = keys;
    r.valuevar = 2;
    r.colvar = 1;
    r.rowwidth = 2;
    r.selector = 0;
    r.curlevel = -1;
    r.main.nrows = 3;
    r.main.entries = entries;
    zcef &c = add(zcef_lookup, 2);
    c.lookup = &r;
    seal();
  }
  int32_t keys[1] = {0};
  // Rows by key level, columns by column level 1 and 2: value level + 1, 0 empty.
  int32_t entries[6] = {1, 2, 3, 0, 2, 1};
  zceflkp r{};
};

TEST(CefValues, LookupCodings) {
  const double dot = standard_missing();
  Lookup h;
  EXPECT_EQ((V{1, 0}), h.eval(0, {0, 1, -1}));    // row 0, column 1: value level 0
  EXPECT_EQ((V{-1, -1}), h.eval(0, {1, 1, -1}));  // row 1, column 1: level 2, the reference
  EXPECT_EQ(-1, h.r.curlevel);
  const V empty = h.eval(0, {1, 2, -1});  // an empty entry: missing values
  EXPECT_TRUE(is_missing(empty[0]) && is_missing(empty[1]));
  EXPECT_EQ((V{0, 0}), h.eval(0, {2, 0, -1}));  // a column level before the map's: 0
  const V nokey = h.eval(0, {-1, 2, -1});
  EXPECT_TRUE(is_missing(nokey[0]) && is_missing(nokey[1]));
  // A level found by zobslev is used as it stands, then cleared.
  h.r.curlevel = 1;
  EXPECT_EQ((V{0, 1}), h.eval(0, {0, 1, -1}));
  EXPECT_EQ(-1, h.r.curlevel);
  h.r.curlevel = -2;
  EXPECT_EQ((V{0, 0}), h.eval(0, {0, 0, -1}));
  // The alternative map when the selector is 0; a missing selector finds nothing.
  int32_t alt_entries[6] = {2, 2, 2, 2, 2, 2};
  zlkpmap alt{3, alt_entries, nullptr};
  h.r.alt = &alt;
  EXPECT_EQ((V{0, 1}), h.eval(0, {0, 1, -1}, {0}));
  EXPECT_EQ((V{1, 0}), h.eval(0, {0, 1, -1}, {5}));
  const V none = h.eval(0, {0, 1, -1}, {dot});
  EXPECT_TRUE(is_missing(none[0]));
  // The unavailable switch: no level is looked up.
  h.r.alt = nullptr;
  h.r.unavailable = 1;
  EXPECT_TRUE(is_missing(h.eval(0, {0, 1, -1})[0]));
}

TEST(CefValues, ColumnTablesActiveColumnsAndCounts) {
  zuv::test::TestPool pool;
  Multi m(false, false);
  zcef coll{};
  int32_t num[1] = {0}, cls[2] = {0, 1};
  coll.kind = zcef_collection;
  coll.nnum = 1;
  coll.num = num;
  coll.ncls = 2;
  coll.cls = cls;
  coll.ncols = 1 + 2 + 2;  // full rank: levels - 1 per CLASS constituent
  m.cefs.push_back(coll);
  m.seal();
  ASSERT_EQ(0, zcefidx(pool.pool(), &m.design));
  const int32_t *mt = static_cast<const int32_t *>(m.cefs[0].levmaps);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2, -1, -1, 0, 1, 2}), std::vector<int32_t>(mt, mt + 8));
  const int32_t *ct = static_cast<const int32_t *>(m.cefs[1].levmaps);
  EXPECT_EQ((std::vector<int32_t>{0, 1, -1, -1, -1, -1, 0, 1}), std::vector<int32_t>(ct, ct + 8));

  int32_t cols[2];
  uint8_t seen[5];
  m.levidx = {1, 0};
  m.ctx.levidx = m.levidx.data();
  EXPECT_EQ(1, zcefact(&m.ctx, &m.cefs[0], cols, seen));
  EXPECT_EQ(1, cols[0]);
  m.levidx = {0, 2};
  m.ctx.levidx = m.levidx.data();
  ASSERT_EQ(2, zcefact(&m.ctx, &m.cefs[0], cols, seen));
  EXPECT_EQ(0, cols[0]);
  EXPECT_EQ(3, cols[1]);
  ASSERT_EQ(2, zcefact(&m.ctx, &m.cefs[1], cols, seen));
  EXPECT_EQ(1, cols[0]);
  EXPECT_EQ(1 + 3 + 2, cols[1]);

  // An empty table is refused.
  m.cefs[1].ncls = 0;
  EXPECT_EQ(1, zcefidx(pool.pool(), &m.design));
}

TEST(CefValues, ColumnsFoundByFormattedValues) {
  Multi m(false, false);
  char a[] = "a", b[] = "b", c[] = "c", d[] = "d";
  char *texts[4] = {a, b, c, d};
  int32_t lens[4] = {1, 1, 1, 1};
  m.cefs[0].levtexts = texts;
  m.cefs[0].levlens = lens;
  zcef coll{};
  int32_t cls[2] = {0, 1};
  coll.kind = zcef_collection;
  coll.nnum = 1;
  coll.ncls = 2;
  coll.cls = cls;
  m.cefs.push_back(coll);
  m.seal();
  char l0[] = "lo  ", l1[] = "mid ", l2[] = "hi  ";
  char *levels[3] = {l0, l1, l2};
  for (zclsvar &v : m.classes) {
    v.levels = levels;
    v.width = 4;
  }
  int32_t members[2] = {0, 1};
  zeffect e{};
  e.design = &m.design;
  e.ncefm = 2;
  e.cefm = members;
  const char *one[] = {"  c "};
  EXPECT_EQ(2, zeffvalfind(&e, 0, one, 1));
  const char *none[] = {"e"};
  EXPECT_EQ(-1, zeffvalfind(&e, 0, none, 1));
  const char *second[] = {"", " hi"};
  EXPECT_EQ(1 + 3 + 2, zeffvalfind(&e, 1, second, 2));
  const char *both[] = {"lo", "hi"};
  EXPECT_EQ(-1, zeffvalfind(&e, 1, both, 2));
  const char *nulls[] = {nullptr, "mid"};
  EXPECT_EQ(1 + 3 + 1, zeffvalfind(&e, 1, nulls, 2));

  // The CLASS members together, over the combinations in use.
  int32_t clsm[2] = {0, 1}, used[4] = {0, 2, 1, 1};
  e.nclsm = 2;
  e.clsm = clsm;
  e.nused = 2;
  e.usedtab = used;
  const char *combo[] = {"mid", "mid"};
  EXPECT_EQ(1, zeffvalfind(&e, 2, combo, 2));
  EXPECT_EQ(-1, zeffvalfind(&e, 2, combo, 1));
  EXPECT_EQ(2 + 1 + 2, zeffnvals(&e));
  e.ncefm = -1;
  EXPECT_EQ(0, zeffnvals(&e));
}

}  // namespace
