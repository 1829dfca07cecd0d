// Serial levelization of LEVELS.LEV20 against R (tests/fixtures/levels/make_lev20.R): levels in
// formatted byte order, frequencies, first appearance, every ORDER with and without
// DESCENDING, kept unformatted values, reference levels and the ranges of a continuous variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/services.h"
#include "base/text.h"
#include "host/missing.h"
#include "levels/levctx.h"
#include "tests/support/effect_fixture.h"
#include "zuv/data/datasets.h"

namespace levelize_test {

namespace {

enum Var { N, G, S, T2 };
const char *const kNames[] = {"n", "g", "s", "t2"};

std::vector<std::string> split(const std::string &s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');) out.push_back(item);
  return out;
}

// "var|field" -> the comma-separated values R wrote.
std::map<std::string, std::vector<std::string>> expected() {
  std::map<std::string, std::vector<std::string>> e;
  std::ifstream in(zuv::test::source_path("tests/fixtures/levels/lev20_expected.txt"));
  for (std::string line; std::getline(in, line);) {
    const size_t a = line.find('|'), b = line.find('|', a + 1);
    e[line.substr(0, b)] = split(line.substr(b + 1));
  }
  return e;
}

std::vector<int64_t> numbers(const std::vector<std::string> &v) {
  std::vector<int64_t> out;
  for (const std::string &s : v) out.push_back(std::stoll(s));
  return out;
}

struct Level {
  std::string text;
  double num = 0;
  std::string raw;
};

// One CLASS variable after the pass.
struct Result {
  std::vector<Level> levels;
  std::vector<std::string> levsort;
  std::vector<int32_t> levsortidx;
  int32_t ref = 0, ordnote = 0;
  std::vector<double> coding;
  std::vector<int64_t> freq, first;  // per level node, in ascending formatted order
};

struct PassSetup {
  int32_t order = 'M';
  int32_t descending = 0;
  bool freq = false;
  int32_t ref = zref_last;
  const char *reftext = nullptr;
  bool fullrank = true;
  int32_t param = zpar_eff;
  bool filter = false;  // g is not needed where s is b
};

int32_t g_unless_b(zlevctx *ctx) {
  ctx->needed[G] = ctx->fmtbufs[S][0] == 'b' ? 0 : 1;
  return 1;
}

std::string trimmed(const char *text, int32_t width) {
  return std::string(text, zlenblank(text, static_cast<uint64_t>(width)));
}

// Levelizes n, g, s and t2 (g counting its missing value as a level) with x continuous.
std::vector<Result> levelize(const PassSetup &setup, double range[2] = nullptr, int32_t *status = nullptr) {
  std::vector<Result> out(4);
  levels_test::LevelsHost host;
  host.run([&] {
    std::string why;
    void *ds = zuv::data::open_input("LEVELS", "LEV20", &why);
    ASSERT_NE(nullptr, ds) << why;
    zdesinfo d{};
    zclsvar cls[4]{};
    zcontvar x{}, f{};
    d.nclass = 4;
    d.classes = cls;
    d.nvars = 1;
    d.vars = &x;
    d.deforder = 'M';
    d.flags = setup.fullrank ? zdes_fullrank : 0;
    const int32_t varnums[] = {2, 3, 4, 5};
    for (int k = 0; k < 4; ++k) {
      qvvarinfo(ds, varnums[k], &cls[k].desc);
      cls[k].width = zclswidth(cls[k].desc, -1);
      cls[k].order = setup.order;
      cls[k].descending = setup.descending;
      cls[k].ref = k == S ? setup.ref : zref_last;  // the reference cases are on s
      cls[k].reftext = k == S ? const_cast<char *>(setup.reftext) : nullptr;
      cls[k].param = setup.param;
    }
    cls[G].missing = 1;
    qvvarinfo(ds, 7, &x.desc);
    if (setup.freq) {
      qvvarinfo(ds, 6, &f.desc);
      d.freqvar = &f;
    }
    zlevctx *ctx = zlevnew(ds, &d);
    if (setup.filter) ctx->filter = g_unless_b;
    zlevpass(ds, ctx, &d);
    zpool *pool = qrn_host->hostpool;
    for (int k = 0; k < 4; ++k) {
      zclsvar &c = cls[k];
      c.nlevels = zlevlist(pool, ctx, &d, k, &c.levels);
      Result r;
      for (int32_t i = 0; i < c.nlevels; ++i) {
        Level l;
        l.text = trimmed(c.levels[i], c.width);
        const auto *v = static_cast<const char *>(c.values) + 16 * i;
        if (c.desc->type == qvvar_num) {
          std::memcpy(&l.num, v, 8);
        } else {
          const char *p;
          int32_t len;
          std::memcpy(&p, v, 8);
          std::memcpy(&len, v + 8, 4);
          l.raw.assign(p, static_cast<size_t>(len));
        }
        r.levels.push_back(l);
        r.levsort.push_back(trimmed(c.levsort[i], c.width));
        r.levsortidx.push_back(c.levsortidx[i]);
      }
      // The listed tree stays with the context until its pool goes.
      for (auto *node = static_cast<const zlevnode *>(ctx->trees[k]); node != nullptr;
           node = reinterpret_cast<const zlevnode *>(node->links.left)) {
        r.freq.push_back(node->freq);
        r.first.push_back(node->first);
      }
      r.ref = c.ref;
      r.ordnote = c.ordnote;
      if (c.coding != nullptr) r.coding.assign(c.coding, c.coding + c.nlevels * (c.nlevels - 1));
      out[static_cast<size_t>(k)] = r;
    }
    double cr[2] = {0, 0};
    const int32_t st = zlevctr(pool, ctx, &d, 0, cr);
    if (range != nullptr) range[0] = cr[0], range[1] = cr[1];
    if (status != nullptr) *status = st;
    qvpooldel(ctx->pool);
  });
  return out;
}

std::vector<std::string> texts(const Result &r) {
  std::vector<std::string> out;
  for (const Level &l : r.levels) out.push_back(l.text);
  return out;
}

TEST(Levelize, LevelsFrequenciesAndLookupCopyEqualR) {
  const auto e = expected();
  const std::vector<Result> plain = levelize({});
  ASSERT_EQ(4u, plain.size());
  for (int v : {G, S, T2}) {
    SCOPED_TRACE(kNames[v]);
    // ORDER M keeps the tree's ascending formatted order.
    EXPECT_EQ(e.at(std::string(kNames[v]) + "|levels"), texts(plain[v]));
    EXPECT_EQ(e.at(std::string(kNames[v]) + "|levsort"), plain[v].levsort);
    for (size_t i = 0; i < plain[v].levsort.size(); ++i) {
      EXPECT_EQ(plain[v].levsort[i], plain[v].levels[static_cast<size_t>(plain[v].levsortidx[i])].text);
    }
  }
  // The unformatted numeric without format is ordered by value instead (2 before 10), with the
  // note that this differs from its formatted order; its look-up copy is in byte order.
  EXPECT_EQ(e.at("n|byvalue"), texts(plain[N]));
  EXPECT_EQ(1, plain[N].ordnote);
  EXPECT_EQ(e.at("n|levsort"), plain[N].levsort);
  // Leading blanks are gone from the levels; the raw value keeps them.
  EXPECT_EQ(" a  ", plain[S].levels[0].raw);
  // low was seen as 3, then 1, then missing: the missing value is kept.
  EXPECT_TRUE(is_missing(plain[G].levels[1].num));
  EXPECT_EQ(2.0, plain[G].levels[0].num);

  // Frequencies with FREQ: 0.5, missing and -1 count 0 but still make their levels.
  PassSetup weighted;
  weighted.freq = true;
  const std::vector<Result> withfreq = levelize(weighted);
  for (int v : {N, G, S, T2}) {
    SCOPED_TRACE(kNames[v]);
    EXPECT_EQ(numbers(e.at(std::string(kNames[v]) + "|freq")), plain[v].freq);
    EXPECT_EQ(numbers(e.at(std::string(kNames[v]) + "|wfreq")), withfreq[v].freq);
    // First appearance: the rank of each level (tree order) in R's order of appearance.
    const auto tree = e.at(std::string(kNames[v]) + "|levels"), first = e.at(std::string(kNames[v]) + "|first");
    std::vector<int64_t> rank;
    for (const std::string &t : tree) rank.push_back(std::find(first.begin(), first.end(), t) - first.begin());
    EXPECT_EQ(rank, plain[v].first);
  }
  for (bool weighted : {false, true}) {
    PassSetup s;
    s.order = 'Y';  // -frequency, then first appearance
    s.freq = weighted;
    s.descending = 1;  // ascending frequency
    const std::vector<Result> r = levelize(s);
    for (int v : {G, S, T2}) {
      const auto levels = e.at(std::string(kNames[v]) + "|levels");
      const auto freq = numbers(e.at(std::string(kNames[v]) + (weighted ? "|wfreq" : "|freq")));
      std::vector<int64_t> got;
      for (const Level &l : r[v].levels) {
        got.push_back(freq[static_cast<size_t>(std::find(levels.begin(), levels.end(), l.text) - levels.begin())]);
      }
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << kNames[v] << (weighted ? " weighted" : "");
      EXPECT_EQ(levels.size(), got.size());
    }
  }
}

// The level order every ORDER code gives, from R's levels, frequencies and first appearances.
std::vector<std::string> order_from_r(const std::map<std::string, std::vector<std::string>> &e, Var v, int32_t order,
                                      int32_t desc) {
  const std::string p = kNames[v];
  std::vector<std::string> tree = e.at(p + "|levels");
  const auto freq = numbers(e.at(p + "|freq"));
  const auto first = e.at(p + "|first");
  const auto byvalue = e.at(p + "|byvalue");
  auto pos = [](const std::vector<std::string> &list, const std::string &t) {
    return std::find(list.begin(), list.end(), t) - list.begin();
  };
  auto f = [&](const std::string &t) { return freq[static_cast<size_t>(pos(tree, t))]; };
  std::vector<std::string> out = tree;
  auto by = [&](auto secondary) {
    std::sort(out.begin(), out.end(), [&](const std::string &a, const std::string &b) {
      if (f(a) != f(b)) return desc ? f(a) < f(b) : f(a) > f(b);
      return desc ? secondary(b) < secondary(a) : secondary(a) < secondary(b);
    });
  };
  switch (order) {
    case 'D': out = first; break;
    case 'I': out = byvalue; break;
    case 'M': out = v == N ? byvalue : tree; break;
    case 'X': by([&](const std::string &t) { return pos(tree, t); }); return out;
    case 'Y': by([&](const std::string &t) { return pos(first, t); }); return out;
    case 'Z': by([&](const std::string &t) { return pos(byvalue, t); }); return out;
  }
  if (desc) std::reverse(out.begin(), out.end());
  return out;
}

TEST(Levelize, EveryOrderWithAndWithoutDescending) {
  const auto e = expected();
  for (int32_t order : {'D', 'I', 'M', 'X', 'Y', 'Z', 'F'}) {
    for (int32_t desc : {0, 1}) {
      PassSetup s;
      s.order = order;
      s.descending = desc;
      const std::vector<Result> r = levelize(s);
      for (int v : {N, G, S, T2}) {
        SCOPED_TRACE(std::string(1, static_cast<char>(order)) + (desc ? " descending " : " ") + kNames[v]);
        if (order == 'F') {
          // Frequencies count down (up with DESCENDING); ties are checked below.
          const auto levels = e.at(std::string(kNames[v]) + "|levels");
          const auto freq = numbers(e.at(std::string(kNames[v]) + "|freq"));
          std::vector<int64_t> got;
          for (const Level &l : r[v].levels) {
            got.push_back(freq[static_cast<size_t>(std::find(levels.begin(), levels.end(), l.text) - levels.begin())]);
          }
          if (!desc) std::reverse(got.begin(), got.end());
          EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
          continue;
        }
        EXPECT_EQ(order_from_r(e, static_cast<Var>(v), order, desc), texts(r[v]));
      }
      // The note on the numeric order is given only for the ascending formatted order.
      EXPECT_EQ(order == 'M' && desc == 0 ? 1 : 0, r[N].ordnote) << static_cast<char>(order) << desc;
    }
  }
  // Two levels of equal weighted frequency keep their ascending formatted order either way.
  for (int32_t desc : {0, 1}) {
    PassSetup s;
    s.order = 'F';
    s.descending = desc;
    s.freq = true;
    EXPECT_EQ((std::vector<std::string>{"x", "y"}), texts(levelize(s)[T2]));
  }
}

TEST(Levelize, ReferenceLevels) {
  struct Case {
    int32_t ref;
    const char *reftext;
    bool fullrank;
    std::vector<std::string> levels;
    int32_t recorded;
  };
  const Case cases[] = {
      {zref_first, nullptr, true, {"a", "b", "c", "d"}, 0},
      {zref_last, nullptr, true, {"a", "b", "c", "d"}, 3},
      {5, nullptr, true, {"a", "b", "c", "d"}, 3},  // out of range: the last level
      {zref_value, " c", true, {"a", "b", "c", "d"}, 2},
      // Not full rank: the reference level moves last and the recorded level follows it.
      {zref_first, nullptr, false, {"b", "c", "d", "a"}, 3},
      {zref_value, "c", false, {"a", "b", "d", "c"}, 3},
      {zref_last, nullptr, false, {"a", "b", "c", "d"}, 3},
  };
  for (const Case &c : cases) {
    PassSetup s;
    s.ref = c.ref;
    s.reftext = c.reftext;
    s.fullrank = c.fullrank;
    const Result r = levelize(s)[S];
    EXPECT_EQ(c.levels, texts(r)) << c.ref << (c.fullrank ? " full rank" : "");
    EXPECT_EQ(c.recorded, r.ref) << c.ref;
    // The look-up copy follows the final level order.
    for (size_t i = 0; i < r.levsort.size(); ++i)
      EXPECT_EQ(r.levsort[i], r.levels[static_cast<size_t>(r.levsortidx[i])].text);
  }
}

TEST(Levelize, AVariableTheFilterDoesNotNeedGetsNoLevel) {
  PassSetup s;
  s.filter = true;
  const std::vector<Result> r = levelize(s);
  auto total = [](const Result &v) {
    int64_t t = 0;
    for (int64_t f : v.freq) t += f;
    return t;
  };
  EXPECT_EQ(10, total(r[G]));  // the 16 observations read, less the 6 whose s is b
  EXPECT_EQ(16, total(r[S]));  // the variables after it still take every observation
  EXPECT_EQ(16, total(r[T2]));
}

TEST(Levelize, RangeOfAContinuousVariableEqualsR) {
  const auto e = expected();
  double cr[2];
  int32_t status = -1;
  levelize({}, cr, &status);
  const double lo = std::stod(e.at("x|range")[0]), hi = std::stod(e.at("x|range")[1]);
  EXPECT_EQ(2, status);
  EXPECT_DOUBLE_EQ((hi + lo) / 2, cr[0]);
  EXPECT_DOUBLE_EQ((hi - lo) / 2, cr[1]);
  // No value seen, and a constant.
  zlevctx ctx{};
  double mins[] = {DBL_MAX, 4.0}, maxs[] = {-DBL_MAX, 4.0};
  ctx.minima = mins;
  ctx.maxima = maxs;
  double out[2] = {-7, -7};
  EXPECT_EQ(0, zlevctr(nullptr, &ctx, nullptr, 0, out));
  EXPECT_EQ(-7, out[0]);
  EXPECT_EQ(1, zlevctr(nullptr, &ctx, nullptr, 1, out));
  EXPECT_EQ(4.0, out[0]);
  EXPECT_EQ(0.0, out[1]);
}

}  // namespace

}  // namespace levelize_test
