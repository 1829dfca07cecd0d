// The constructed-effect data pass on hand-fed observations: percentile knots against R's
// type-2 quantiles (with a frequency variable as replication), the knot checks, the polynomial
// statistics, level unions, collections, lookup tables and the work files on every path.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/services.h"
#include "design/constructed/cefdat.h"
#include "design/constructed/ceflookup.h"
#include "design/constructed/cefopt.h"
#include "design/step/obslev.h"
#include "host/missing.h"
#include "tests/design/design_fixture.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace cefdat_test {

namespace {

using design_test::ClassSpec;
using design_test::TestDesign;

// One observation: continuous values, CLASS texts, weight, frequency and a response.
struct Obs {
  // One entry per continuous variable of the design, in the order of its entries; feed_fetch
  // copies the whole vector, so its length must not exceed the array the pass hands in.
  std::vector<double> x;
  // Texts in the order of the design's CLASS entries. The defaults from here on let a row be
  // written as Obs{{1, 2}} with frequency 1 and a present response of 0.
  std::vector<std::string> cls = {};
  double f = 1;
  double y = 0;
};

// A cursor over the rows. `started` separates "before the first row" from "on row 0", since `at`
// is 0 in both states.
struct Feed {
  std::vector<Obs> rows;
  size_t at = 0;
  bool started = false;
};

// Both fields go back together: with `started` left true, the next feed_next would step past row 0
// and a second pass would miss it.
int32_t feed_rewind(zdesctx *ctx) {
  static_cast<Feed *>(ctx->owner)->at = 0;
  static_cast<Feed *>(ctx->owner)->started = false;
  return 0;
}

// The first call after a rewind stays on row 0 and later calls advance, so three rows give 1, 1,
// 1, 0. An empty feed gives 0 at once.
int32_t feed_next(zdesctx *ctx) {
  Feed &f = *static_cast<Feed *>(ctx->owner);
  if (f.started) ++f.at;
  f.started = true;
  return f.at < f.rows.size() ? 1 : 0;
}

// Each letter takes one pointer argument, in the order of the letters, and the current row is
// written through it. Reading does not move the cursor, so a row can be fetched repeatedly or
// picked by setting `at` directly.
int32_t feed_fetch(zdesctx *ctx, const char *letters, ...) {
  Feed &feed = *static_cast<Feed *>(ctx->owner);
  const Obs &o = feed.rows[feed.at];
  va_list ap;
  va_start(ap, letters);
  for (const char *p = letters; *p != 0; ++p) {
    switch (*p) {
      case 'z': {
        double *z = va_arg(ap, double *);
        // A null pointer means the caller does not want this item; it still had to be taken from
        // the argument list to keep the later ones aligned.
        for (size_t i = 0; z != nullptr && i < o.x.size(); ++i) z[i] = o.x[i];
        break;
      }
      case 'c': {
        char **c = va_arg(ap, char **);
        for (size_t i = 0; c != nullptr && i < o.cls.size(); ++i) {
          const int32_t w = ctx->design->classes[i].width;
          // CLASS values are fixed-width fields: blanks first, then at most `width` bytes of text,
          // with no terminating zero. A "B" in a field of width 3 arrives as B and two blanks.
          std::memset(c[i], ' ', static_cast<size_t>(w));
          std::memcpy(c[i], o.cls[i].data(), std::min(o.cls[i].size(), static_cast<size_t>(w)));
        }
        break;
      }
      case 'y': {
        double *y = va_arg(ap, double *);
        if (y != nullptr) *y = o.y;
        break;
      }
      case 'f': {
        double *f = va_arg(ap, double *);
        if (f != nullptr) *f = o.f;
        break;
      }
      // Letters without a case still use up their pointer, otherwise every later letter would
      // write through the wrong one. The target is left as it was.
      default: (void)va_arg(ap, double *); break;
    }
  }
  va_end(ap);
  return 1;
}

// A design fed by the rows, with raw continuous ranges measured from them.
struct Fed {
  // The context receives the addresses of `feed`, `resp` and `freqvar`, which are members of this
  // object, so a Fed has to stay where it was built while the design is in use.
  Fed(std::vector<ClassSpec> classes, int32_t nvars, std::vector<Obs> rows, bool freq = false, uint8_t flags = 0)
      : td(std::move(classes), nvars, {}, flags) {
    feed.rows = std::move(rows);
    for (int32_t i = 0; i < nvars; ++i) {
      // The limits start inverted, so a variable without any value is recognised below by lo > hi
      // and gets the range 0 to 0.
      double lo = 1e300, hi = -1e300;
      for (const Obs &o : feed.rows) {
        if (static_cast<size_t>(i) < o.x.size()) lo = std::min(lo, o.x[i]), hi = std::max(hi, o.x[i]);
      }
      if (lo > hi) lo = hi = 0;
      // set_range takes centre and half-width: values 10, 20, 40 give 25 and 15. The polynomial
      // sums checked further down are taken about this centre.
      td.set_range(i, (hi + lo) / 2, (hi - lo) / 2);
    }
    zdesctx *c = td.ctx();
    c->owner = &feed;
    c->rewind = feed_rewind;
    c->next = feed_next;
    c->fetch = feed_fetch;
    for (int32_t i = 0; i < nvars; ++i) {
      // All continuous variables share the name "sel", which is the name the expected lookup
      // messages quote for the selector.
      td.design()->vars[i].desc->name = "sel";
      td.design()->vars[i].desc->namelen = 3;
    }
    c->nresp = 1;
    c->respvars = &resp;
    // Without this the context gets no frequency variable from here, whatever the rows hold in
    // `f`.
    if (freq) {
      freqdesc.name = "f";
      freqdesc.namelen = 1;
      freqvar.desc = &freqdesc;
      c->freqvar = &freqvar;
    }
  }
  // The vector may move when it grows, so the design's pointer is renewed after each push.
  // References returned by earlier calls survive a later add only if enough room was reserved
  // beforehand.
  zcef &add(zcef c) {
    cefs.push_back(c);
    td.design()->cefs = cefs.data();
    td.design()->ncef = static_cast<int32_t>(cefs.size());
    return cefs.back();
  }
  int32_t run() { return zcefdat(td.ctx()); }

  TestDesign td;
  Feed feed;
  qvvardesc freqdesc{};
  zcontvar freqvar{};
  zcontvar resp{};
  std::vector<zcef> cefs = std::vector<zcef>();
  // Entry list and options live in the Fed because splines point to them instead of holding
  // copies. All splines of one Fed therefore share the same options.
  std::vector<int32_t> num = {0};
  zcefdesc opts{};
};

// A truncated-power spline of x0 with K percentile knots.
zcef pct_spline(Fed &f, int32_t K, int32_t pctdef, double *pcts = nullptr) {
  // Room for eight effects keeps the reference returned by add() valid while further effects are
  // added.
  f.cefs.reserve(8);
  f.opts.splknotmeth = zknot_pctl;
  f.opts.splbasis = 2;
  f.opts.spldegree = 3;
  f.opts.splnknots = K;
  f.opts.splpctdef = pctdef;
  f.opts.splpcts = pcts;
  zcef c{};
  c.kind = zcef_spline;
  c.name = const_cast<char *>("s");
  c.namelen = 1;
  c.nnum = 1;
  // This and the options pointer lead into `f`, so the effect must be added to that same Fed and
  // not outlive it.
  c.num = f.num.data();
  c.nstmtvars = 1;
  c.ceffirst = 1;
  c.opts = &f.opts;
  return c;
}

// An empty `freq` gives every row frequency 1; otherwise it needs one entry per value of x.
std::vector<Obs> column(const std::vector<double> &x, const std::vector<double> &freq = {}) {
  std::vector<Obs> rows;
  for (size_t i = 0; i < x.size(); ++i) rows.push_back(Obs{{x[i]}, {}, freq.empty() ? 1 : freq[i]});
  return rows;
}

// Each fixture line is a case name followed by its knots. An entry is made only once a number has
// been read, so blank lines add nothing, and an unreadable file yields an empty map.
std::map<std::string, std::vector<double>> r_knots() {
  std::ifstream in(zuv::test::source_path("tests/fixtures/design/percentile_knots.txt"));
  std::map<std::string, std::vector<double>> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string name;
    s >> name;
    for (double v; s >> v;) out[name].push_back(v);
  }
  return out;
}

// Copies the knots of the first variable only. The pointers are filled by the pass, so this
// belongs after a successful run.
std::vector<double> knots_of(const zcef &c) {
  return std::vector<double>(c.opts->splknots[0], c.opts->splknots[0] + c.opts->splknotcnt[0]);
}

TEST(ConstructedEffectData, PercentileKnotsAgreeWithR) {
  const auto r = r_knots();
  // One fixture line for each case below. Stopping here on a missing file gives a clear failure,
  // where r.at() would throw for an unknown name.
  ASSERT_EQ(7u, r.size());
  const std::vector<double> x = {3.2, 1.5, 7.7, 4.1, 9.0, 2.2, 6.3}, f = {2, 1, 3, 1, 2, 4, 1};
  std::vector<double> pcts = {10, 50, 90};
  struct Case {
    std::string name;
    std::vector<double> values, freqs;
    int32_t K, pctdef;
  };
  // ten_k3 feeds its values in descending order, so it matches only if the knots do not depend on
  // the order of arrival. freq_pcts is the one case with pctdef 0, for which the knots are to come
  // from the explicit list 10, 50, 90.
  const std::vector<Case> cases = {{"ten_k1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, 1, 2},
                                   {"ten_k3", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {}, 3, 2},
                                   {"plain_k3", x, {}, 3, 2},
                                   {"plain_k4", x, {}, 4, 2},
                                   {"freq_k3", x, f, 3, 2},
                                   {"freq_k4", x, f, 4, 2},
                                   {"freq_pcts", x, f, 3, 0}};
  for (const Case &c : cases) {
    // A new host for each case keeps the messages and the step status of one case out of the next.
    zuv::test::TestHost host;
    host.run([&] {
      Fed fed({}, 1, column(c.values, c.freqs), !c.freqs.empty());
      zcef &s = fed.add(pct_spline(fed, c.K, c.pctdef, pcts.data()));
      // ASSERT leaves only the lambda, so the check of the step status after it still runs for
      // this case.
      ASSERT_EQ(0, fed.run()) << c.name;
      // The doubles are compared exactly, without a tolerance.
      EXPECT_EQ(r.at(c.name), knots_of(s)) << c.name;
      EXPECT_EQ(c.K, s.ncols) << c.name;  // no powers: one column per knot
      EXPECT_EQ(c.K, s.nvals) << c.name;
    });
    EXPECT_FALSE(host.last_step().failed()) << c.name << host.messages();
  }
}

TEST(ConstructedEffectData, ResultsOfThePass) {
  zuv::test::TestHost host;
  host.run([&] {
    // Equal knots of a natural spline: 174/89 and 3.
    Fed tied({}, 1, column({1, 1, 1, 1, 1, 1, 2}));
    // Six of the seven values are 1, so every percentile below 6/7, about 85.7, falls on 1 and
    // neighbouring knots coincide.
    zcef &n = tied.add(pct_spline(tied, 3, 2));
    // Set after add() and still seen by the pass, because the effect refers to the options of
    // `tied` through a pointer.
    n.opts->splnatural = 1;
    EXPECT_EQ(3, tied.run());
    // No usable observation for the percentiles: every frequency below 1.
    Fed none({}, 1, column({1, 2, 3}, {0, 0.5, 0}), true);
    // Frequencies are cut toward 0, so 0, 0.5 and 0 all count as 0 and no value is left to take a
    // percentile from.
    none.add(pct_spline(none, 1, 2));
    EXPECT_EQ(3, none.run());
    // Nothing to do: no constructed effects and no statistics records.
    Fed empty({}, 1, column({1, 2}));
    EXPECT_EQ(0, empty.run());
  });
  // The three runs share one host, so this searches their joined messages for the text of the
  // first run.
  EXPECT_NE(std::string::npos, host.messages().find("ERROR: A natural spline cannot have two equal consecutive knots."))
      << host.messages();
}

// The number of texts sets the number of levels, and a text's position is its level: {"p", "q"}
// makes p level 0 and q level 1.
ClassSpec texts(std::vector<std::string> t) {
  ClassSpec c(static_cast<int32_t>(t.size()));
  c.texts = std::move(t);
  return c;
}

// The table is stored row by row, `width` cells to a row. A cell holds the value level + 1, and 0
// marks an empty cell.
std::vector<int32_t> cells(const zlkpmap &m, int32_t width) {
  return std::vector<int32_t>(m.entries, m.entries + m.nrows * width);
}

// A lookup of the value entry 2 by the key entries and the column entry 1.
zceflkp lookup_of(std::vector<int32_t> &keys, int32_t selector = -1) {
  // `keys` is borrowed, so the caller's vector must outlive the record. A selector of -1 means
  // none, and a curlevel of -1 means that no value has been looked up.
  zceflkp r{};
  r.nkeys = static_cast<int32_t>(keys.size());
  r.keys = keys.data();
  r.colvar = 1;
  r.valuevar = 2;
  r.selector = selector;
  r.curlevel = -1;
  return r;
}

// The effect points to the caller's record, so after a run the tables and the current level are
// read from that record and not from the effect.
zcef lookup_cef(zceflkp *r) {
  zcef c{};
  c.kind = zcef_lookup;
  c.name = c.stmtname = const_cast<char *>("look");
  c.namelen = c.stmtnamelen = 4;
  c.lookup = r;
  return c;
}

TEST(ConstructedEffectData, LookupTablesInKeyOrder) {
  zuv::test::TestHost host;
  host.run([&] {
    // One key: its levels are the rows; cells hold the value level + 1.
    Fed one({texts({"a", "b"}), texts({"x", "y"}), texts({"p", "q"})}, 0,
            {Obs{{}, {"a", "x", "q"}}, Obs{{}, {"b", "y", "p"}}});
    // CLASS entry 0 is the key, entry 1 gives the column and entry 2 the value.
    std::vector<int32_t> key = {0};
    zceflkp r = lookup_of(key);
    zcef &c = one.add(lookup_cef(&r));
    ASSERT_EQ(0, one.run());
    EXPECT_EQ(2, r.main.nrows);
    // (a, x) holds q, level 1, stored as 2 in row 0, column 0. (b, y) holds p, level 0, stored as
    // 1 in row 1, column 1. The other two cells stay 0.
    EXPECT_EQ((std::vector<int32_t>{2, 0, 0, 1}), cells(r.main, r.rowwidth));
    // The effect has one column per level of the value variable, p and q.
    EXPECT_EQ(2, c.ncols);
    EXPECT_EQ(1, one.td.design()->haslookup);
    // The observation's current level comes from the table: (b, y) holds p.
    one.feed.rows.push_back(Obs{{}, {"b", "y", "q"}});
    // These rows join after the table was built, so they are looked up in it without having
    // contributed to it.
    one.feed.rows.push_back(Obs{{}, {"b", "x", "q"}});
    one.feed.at = 2;
    EXPECT_EQ(0u, zobslev(one.td.ctx(), nullptr, nullptr, nullptr) & zobs_missing);
    // Level 0 is p, although the row itself carries q: the value is taken from the cell and not
    // from the observation.
    EXPECT_EQ(0, r.curlevel);
    one.feed.at = 3;  // (b, x) has no cell; with no model effect to need it, the bit is withdrawn
    zobslev(one.td.ctx(), nullptr, nullptr, nullptr);
    EXPECT_EQ(-1, r.curlevel);
    // The lookup routine called directly does report the missing bit that zobslev withdraws here.
    EXPECT_NE(0u, zobslkp(one.td.ctx()) & zobs_missing);

    // Two keys: rows numbered in ascending key order, (0, 2), (1, 0), (1, 1).
    Fed two({texts({"0", "1"}), texts({"x", "y"}), texts({"p", "q"}), texts({"0", "1", "2"})}, 0,
            {Obs{{}, {"1", "x", "p", "0"}}, Obs{{}, {"0", "x", "q", "2"}}, Obs{{}, {"0", "y", "p", "2"}},
             Obs{{}, {"1", "x", "q", "1"}}});
    // The key is the pair of CLASS entries 0 and 3. Of its six possible combinations only the
    // three that occur in the data become rows.
    std::vector<int32_t> keys = {0, 3};
    zceflkp t = lookup_of(keys);
    void *list[1] = {&t};
    two.td.design()->nlookup = 1;
    two.td.design()->lookups = list;
    two.add(lookup_cef(&t));
    ASSERT_EQ(0, two.run());
    EXPECT_EQ(3, t.main.nrows);
    // Row (0, 2) has q under x and p under y, giving 2, 1. Rows (1, 0) and (1, 1) have only an x
    // cell, giving 1, 0 and 2, 0.
    EXPECT_EQ((std::vector<int32_t>{2, 1, 1, 0, 2, 0}), cells(t.main, t.rowwidth));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ConstructedEffectData, LookupTableFailures) {
  struct Case {
    std::string name;
    std::vector<Obs> rows;
    // `selector` makes continuous entry 0 choose between the main and the alternate table;
    // `empty_reference` attaches a referenced table without rows.
    bool selector, empty_reference;
    std::string message;
  };
  // A row's response defaults to 0, which counts as present. Rows with selector 0 therefore pass a
  // missing response explicitly, except in the case that expects the complaint about it.
  const std::vector<Case> cases = {
      {"duplicate",
       {Obs{{1}, {"a", "x", "p"}}, Obs{{1}, {"a", "x", "q"}}},
       false,
       false,
       "Lookup effect look has two observations for one cell of its table."},
      {"duplicate, selector not 0",
       {Obs{{1}, {"a", "x", "p"}}, Obs{{2}, {"a", "x", "q"}}},
       true,
       false,
       "Lookup effect look has two observations for one cell of the table where sel is not 0."},
      {"duplicate, selector 0",
       {Obs{{1}, {"a", "x", "p"}}, Obs{{0}, {"a", "x", "q"}, 1, standard_missing()},
        Obs{{0}, {"a", "x", "p"}, 1, standard_missing()}},
       true,
       false,
       "Lookup effect look has two observations for one cell of the table where sel is 0."},
      {"selector 0, response present",
       {Obs{{1}, {"a", "x", "p"}}, Obs{{0}, {"b", "x", "q"}}},
       true,
       false,
       "Lookup effect look: an observation with sel equal to 0 must have a missing response."},
      {"no rows but selector 0",
       {Obs{{0}, {"a", "x", "p"}, 1, standard_missing()}},
       true,
       false,
       "Lookup effect look has no rows in its table: no observation has sel other than 0."},
      {"empty referenced table",
       {Obs{{1}, {"a", "x", "p"}}},
       false,
       true,
       "Lookup effect look has no rows in its table."},
  };
  for (const Case &c : cases) {
    zuv::test::TestHost host;
    host.run([&] {
      Fed fed({texts({"a", "b"}), texts({"x", "y"}), texts({"p", "q"})}, 1, c.rows);
      std::vector<int32_t> key = {0};
      zceflkp r = lookup_of(key, c.selector ? 0 : -1);
      // Both maps start zeroed. `alt` is the table for rows whose selector is 0, while `ref` keeps
      // its zero rows and so serves as the empty referenced table.
      zlkpmap alt{}, ref{};
      void *list[1] = {&r};
      if (c.selector) {
        r.alt = &alt;
        fed.td.design()->nlookup = 1;
        fed.td.design()->lookups = list;
      }
      if (c.empty_reference) r.override = &ref;
      fed.add(lookup_cef(&r));
      // All the table failures share the result 5, so the message text is what tells them apart.
      EXPECT_EQ(5, fed.run()) << c.name;
      // The design must not announce a usable lookup after a failed pass.
      EXPECT_EQ(0, fed.td.design()->haslookup) << c.name;
    });
    EXPECT_NE(std::string::npos, host.messages().find("ERROR: " + c.message)) << c.name << "\n" << host.messages();
  }
}

TEST(ConstructedEffectData, UnionsCollectionsAndStatistics) {
  zuv::test::TestHost host;
  host.run([&] {
    Fed fed({texts({"A", "B"}), texts({"B", "C"}), texts({"u", "v", "w"})}, 2,
            {Obs{{1, 10}, {"A", "B", "u"}, 2}, Obs{{3, 20}, {"B", "C", "v"}, 1}, Obs{{2, 40}, {"A", "C", "w"}, 1.5}},
            true);
    std::vector<int32_t> both = {0, 1}, third = {2}, nums = {0, 1};
    // A multimember effect merges the levels of its CLASS variables: {A, B} and {B, C} become the
    // three columns A, B, C.
    zcef mm{};
    mm.kind = zcef_multimember;
    mm.ncls = 2;
    mm.cls = both.data();
    zcef coll{};
    coll.kind = zcef_collection;
    coll.nnum = 2;
    coll.num = nums.data();
    coll.ncls = 1;
    coll.cls = third.data();
    double sum1[2], sum2[2];
    // The entries of the continuous variables to accumulate; sum1 and sum2 have one element for
    // each of them.
    int32_t marked[2] = {0, 1};
    zcefstats stats{sum1, sum2, 0, 0, 0, 2, marked};
    fed.td.design()->polystd1 = &stats;
    // The arrays are declared without values, so they are cleared before the pass sees them.
    std::memset(sum1, 0, sizeof sum1);
    std::memset(sum2, 0, sizeof sum2);
    // `m` is still used after the second add, so the vector must not move in between.
    fed.cefs.reserve(4);
    zcef &m = fed.add(mm);
    zcef &k = fed.add(coll);
    ASSERT_EQ(0, fed.run());
    ASSERT_EQ(3, m.ncols);
    EXPECT_EQ(3, m.nvals);
    std::vector<std::string> union_texts;
    // The texts come with separate lengths, so the strings are built from pointer and length and
    // not up to a terminating zero.
    for (int32_t i = 0; i < m.ncols; ++i) union_texts.emplace_back(m.levtexts[i], m.levlens[i]);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), union_texts);
    // A map leads from a variable's own level to the union column: A and B go to 0 and 1, while B
    // and C of the second variable go to 1 and 2.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), std::vector<int32_t>(m.colmaps[0], m.colmaps[0] + 2));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), std::vector<int32_t>(m.colmaps[1], m.colmaps[1] + 2));
    // Two continuous variables plus three levels of the CLASS variable.
    EXPECT_EQ(5, k.ncols);
    // Frequencies 2, 1 and 1 (1.5 cut toward 0): x0 = 1, 3, 2 about its centre 2, x1 = 10, 20, 40
    // about 25.
    EXPECT_EQ(3, stats.nobs);
    EXPECT_EQ(4, stats.sumfreq);
    // No weight variable is set up, so the weights add up to the same 4 as the frequencies 2 + 1 +
    // 1.
    EXPECT_EQ(4, stats.sumwgt);
    // x0 gives 2(-1) + 1 + 0 = -1, and x1 gives 2(-15) - 5 + 15 = -20.
    EXPECT_EQ((std::vector<double>{-1, -20}), std::vector<double>(sum1, sum1 + 2));
    // The squares about the same centres: 2(1) + 1 + 0 = 3 and 2(225) + 25 + 225 = 700. The sums
    // are left undivided.
    EXPECT_EQ((std::vector<double>{3, 700}), std::vector<double>(sum2, sum2 + 2));

    // Full rank: a CLASS constituent gives one column fewer.
    Fed full({texts({"u", "v", "w"})}, 2, {Obs{{1, 2}, {"u"}}}, false, zdes_fullrank);
    std::vector<int32_t> first = {0};
    // `k` was added as a copy, so redirecting the template here does not touch it.
    coll.cls = first.data();
    zcef &fc = full.add(coll);
    EXPECT_EQ(0, full.run());
    // Two continuous columns plus 3 - 1 = 2 for the CLASS variable.
    EXPECT_EQ(4, fc.ncols);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ConstructedEffectData, PolynomialScalesNeedTwoObservations) {
  zuv::test::TestHost host;
  host.run([&] {
    // A single value of 5 is its own centre, so its deviation is 0 and there is no spread to scale
    // by.
    Fed fed({}, 1, column({5}));
    double sum1[1] = {0}, sum2[1] = {0}, loc[1], scale[1];
    int32_t marked[1] = {0};
    zcefstats stats{sum1, sum2, 0, 0, 0, 1, marked};
    fed.td.design()->polystd1 = &stats;
    zcefpoly poly{};
    poly.pstdmeth = 1;
    poly.pstdmode = 2;
    poly.pnvars = 1;
    // The effect and the statistics record name the same variable list, so the sums the scale
    // needs are those collected under polystd1.
    poly.pvars = marked;
    poly.ploc = loc;
    poly.pscale = scale;
    zcef c{};
    c.kind = zcef_polynomial;
    c.name = c.stmtname = const_cast<char *>("poly");
    c.namelen = c.stmtnamelen = 4;
    c.poly = &poly;
    fed.add(c);
    EXPECT_EQ(4, fed.run());
  });
  EXPECT_NE(std::string::npos, host.messages().find("Polynomial effect poly cannot be scaled")) << host.messages();
}

// Utility-file services wrapped to count opens and closes, with the third write refused.
struct FileSpy {
  // Everything is static because the service table holds plain function pointers, which carry no
  // object. The counters last from run to run and must be reset by hand.
  static inline int opens = 0, closes = 0, writes = 0;
  static inline void *open_real, *close_real, *write_real;
  static int32_t open(void **file, const qvufdesc *desc) {
    // Counted before the real call, so a failed attempt is included.
    ++opens;
    return reinterpret_cast<int32_t (*)(void **, const qvufdesc *)>(open_real)(file, desc);
  }
  static int32_t close(void *file, int32_t mode) {
    ++closes;
    return reinterpret_cast<int32_t (*)(void *, int32_t)>(close_real)(file, mode);
  }
  static int32_t write(void *file, const void *buf, int32_t len) {
    // The refused call is counted but never reaches the real service, and writes after it go
    // through again.
    if (++writes == 3) return -4;  // a host status word
    return reinterpret_cast<int32_t (*)(void *, const void *, int32_t)>(write_real)(file, buf, len);
  }
  static void install() {
    void **t = qrn_host->tables[48];
    // Installing twice would save the wrappers as the real services, and each call would then
    // recurse without end.
    if (t[7] == reinterpret_cast<void *>(&open)) return;
    open_real = t[7], close_real = t[3], write_real = t[11];
    t[7] = reinterpret_cast<void *>(&open);
    t[3] = reinterpret_cast<void *>(&close);
    t[11] = reinterpret_cast<void *>(&write);
  }
  static void remove() {
    void **t = qrn_host->tables[48];
    // Valid only after install(), which fills the saved pointers.
    t[7] = open_real, t[3] = close_real, t[11] = write_real;
  }
};

TEST(ConstructedEffectData, WorkFilesClosedOnEveryPath) {
  zuv::test::TestHost host;
  // A refused write fails the step with 1020 after closing both files of each variable.
  host.run([&] {
    Fed fed({}, 2, {Obs{{1, 2}}, Obs{{2, 3}}, Obs{{3, 4}}});
    std::vector<int32_t> two = {0, 1};
    zcef s = pct_spline(fed, 1, 2);
    // Two variables, so that the failure strikes while there is more than one pair of files to
    // close.
    s.nnum = s.nstmtvars = 2;
    s.num = two.data();
    fed.add(s);
    FileSpy::install();
    // A failing step can leave run() by an exception. The table is restored first, then the
    // exception goes on so that the host can record the failure.
    try {
      fed.run();
    } catch (...) {
      FileSpy::remove();
      throw;
    }
    FileSpy::remove();
  });
  EXPECT_EQ(1020, host.last_step().failure().value_or(0)) << host.messages();
  // Two variables with two files each.
  EXPECT_EQ(4, FileSpy::opens);
  EXPECT_EQ(4, FileSpy::closes);

  // Success, no usable observation (3) and a knot failure (3) close them too.
  struct Case {
    std::vector<Obs> rows;
    bool natural;
    int32_t result;
  };
  // The second case has only zero frequencies. In the third, five of six values are 1, so the
  // knots of the natural spline coincide.
  const std::vector<Case> cases = {
      {column({1, 2, 3}), false, 0}, {column({1, 2}, {0, 0}), false, 3}, {column({1, 1, 1, 1, 1, 2}), true, 3}};
  for (const Case &c : cases) {
    // Clearing `writes` also arms the refusal of the third write again, so the success case relies
    // on its single variable needing fewer than three writes.
    FileSpy::opens = FileSpy::closes = FileSpy::writes = 0;
    host.run([&] {
      // The frequency variable is switched on by the first row's frequency, which differs from 1
      // only in the second case.
      Fed fed({}, 1, c.rows, c.rows[0].f != 1);
      zcef &s = fed.add(pct_spline(fed, 3, 2));
      s.opts->splnatural = c.natural;
      FileSpy::install();
      const int32_t r = fed.run();
      FileSpy::remove();
      EXPECT_EQ(c.result, r);
    });
    EXPECT_EQ(2, FileSpy::opens);
    EXPECT_EQ(2, FileSpy::closes);
  }
}

TEST(ConstructedEffectData, LookupRoutinesAgreeWithThePass) {
  // The second row has a missing response, yet without a selector it still fills its cell in the
  // main table.
  const std::vector<Obs> rows = {Obs{{1}, {"1", "x", "p", "0"}}, Obs{{0}, {"0", "x", "q", "2"}, 1, standard_missing()},
                                 Obs{{1}, {"0", "y", "p", "2"}}, Obs{{2}, {"1", "x", "q", "1"}},
                                 Obs{{1}, {"0", "z", "q", "1"}}};
  zuv::test::TestHost host;
  host.run([&] {
    auto classes = [] {
      return std::vector<ClassSpec>{texts({"0", "1"}), texts({"x", "y"}), texts({"p", "q"}), texts({"0", "1", "2"})};
    };
    for (const bool selector : {false, true}) {
      SCOPED_TRACE(selector);
      // Two separate Feds over the same rows: one builds the table through the whole pass, the
      // other through the single routines, so neither can lean on the other's state.
      Fed inline_pass(classes(), 1, rows), routines(classes(), 1, rows);
      std::vector<int32_t> keys = {0, 3};
      zceflkp a = lookup_of(keys, selector ? 0 : -1), b = lookup_of(keys, selector ? 0 : -1);
      zlkpmap alt_a{}, alt_b{};
      if (selector) a.alt = &alt_a, b.alt = &alt_b;
      void *la[1] = {&a}, *lb[1] = {&b};
      inline_pass.td.design()->nlookup = 1;
      inline_pass.td.design()->lookups = la;
      inline_pass.add(lookup_cef(&a));
      ASSERT_EQ(0, inline_pass.run());

      // The pass sets the row width itself; for the direct call it is given here as the number of
      // column levels, x and y.
      b.rowwidth = 2;
      zceflev(routines.td.ctx(), 1, lb);
      ASSERT_EQ(0, zceflkpfill(routines.td.ctx(), &b, 4, "look", nullptr, nullptr));
      // Rows (0, 1), (0, 2), (1, 0), (1, 1); with the selector (0, 2) of the zero selector is
      // the second table's one row. Column level z is none, so (0, 1) keeps empty cells.
      EXPECT_EQ(4, a.main.nrows);
      EXPECT_EQ(a.main.nrows, b.main.nrows);
      // Without a selector, row (0, 2) is 2, 1. With one, its x cell comes from a row with
      // selector 0 and moves to the alternate table, leaving 0, 1.
      EXPECT_EQ(
          selector ? (std::vector<int32_t>{0, 0, 0, 1, 1, 0, 2, 0}) : (std::vector<int32_t>{0, 0, 2, 1, 1, 0, 2, 0}),
          cells(a.main, 2));
      EXPECT_EQ(cells(a.main, 2), cells(b.main, 2));
      if (selector) {
        EXPECT_EQ(1, alt_a.nrows);
        EXPECT_EQ((std::vector<int32_t>{2, 0}), cells(alt_a, 2));
        EXPECT_EQ(cells(alt_a, 2), cells(alt_b, 2));
      }
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ConstructedEffectData, ContinuousVariablesOfTheEffectsByName) {
  // Names compare through the host's collation.
  zuv::test::TestHost host;
  host.run([&] {
    // A bare design without a feed is enough, since the search reads only names and effect lists.
    TestDesign td({}, 3, {});
    for (int32_t i = 0; i < 3; ++i) td.set_range(i, 0, 1);
    const char *names[3] = {"age", "educ", "re74"};
    for (int32_t i = 0; i < 3; ++i) {
      td.design()->vars[i].desc->name = names[i];
      td.design()->vars[i].desc->namelen = static_cast<int32_t>(std::strlen(names[i]));
    }
    // One effect with continuous member educ and a spline member of re74.
    std::vector<int32_t> cont = {1}, num = {2}, cefm = {0};
    zcef spline{};
    spline.nnum = 1;
    // The spline refers to variable entry 2, and the effect refers to the spline by its position
    // in d->cefs, so re74 is found only by following both steps.
    spline.num = num.data();
    zeffect e{};
    e.ncont = 1;
    e.cont = cont.data();
    e.ncefm = 1;
    e.cefm = cefm.data();
    zdesinfo *d = td.design();
    d->cefs = &spline;
    d->ncef = 1;
    EXPECT_EQ(0, zeffvarfind(d, "educ", 4, nullptr));  // no effects yet
    d->effects = &e;
    d->neffects = 1;
    // A start value that is no valid entry, so the checks show that the function wrote the result.
    int32_t entry = -9;
    EXPECT_EQ(101, zeffvarfind(d, "educ  ", 6, &entry));  // trailing blanks do not count
    EXPECT_EQ(1, entry);
    EXPECT_EQ(102, zeffvarfind(d, "re74", 4, &entry));
    EXPECT_EQ(2, entry);
    // A variable that exists but is in no effect gives -1, unlike the 0 for an empty name or a
    // design without effects. The entry pointer may be null.
    EXPECT_EQ(-1, zeffvarfind(d, "age", 3, nullptr));  // not in any effect
    EXPECT_EQ(0, zeffvarfind(d, "", 0, nullptr));
  });
}

}  // namespace

}  // namespace cefdat_test
