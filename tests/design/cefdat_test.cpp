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

#include "design/cefdat.h"
#include "design/ceflookup.h"
#include "tests/design/design_fixture.h"
#include "frame/globals.h"
#include "frame/services.h"
#include "host/missing.h"
#include "levels/cefopt.h"
#include "tests/support/test_host.h"

namespace {

using design_test::ClassSpec;
using design_test::TestDesign;

// One observation: continuous values, CLASS texts, weight, frequency and a response.
struct Obs {
  // Indexed by continuous variable; Fed reads an entry for each of its variables, so a row needs
  // at least that many.
  std::vector<double> x;
  std::vector<std::string> cls = {};
  double f = 1;
  double y = 0;
};

// The cursor behind the context's callbacks, reached through ctx->owner. The flag tells "before
// the first row" from "on the first row", as the index is 0 in both.
struct Feed {
  std::vector<Obs> rows;
  size_t at = 0;
  bool started = false;
};

int32_t feed_rewind(zdesctx *ctx) {
  static_cast<Feed *>(ctx->owner)->at = 0;
  static_cast<Feed *>(ctx->owner)->started = false;
  return 0;
}

// The first call after a rewind stays on row 0, later ones advance. With two rows the answers are
// 1, 1, 0, and with none the first is 0. A row may be fetched only after a 1.
int32_t feed_next(zdesctx *ctx) {
  Feed &f = *static_cast<Feed *>(ctx->owner);
  if (f.started) ++f.at;
  f.started = true;
  return f.at < f.rows.size() ? 1 : 0;
}

// Each letter stands for one pointer argument, in the same order. A null pointer means the value
// is not wanted, but it is still taken off the list, or the later letters would read the wrong
// arguments.
int32_t feed_fetch(zdesctx *ctx, const char *letters, ...) {
  Feed &feed = *static_cast<Feed *>(ctx->owner);
  const Obs &o = feed.rows[feed.at];
  va_list ap;
  va_start(ap, letters);
  for (const char *p = letters; *p != 0; ++p) {
    switch (*p) {
      case 'z': {
        double *z = va_arg(ap, double *);
        for (size_t i = 0; z != nullptr && i < o.x.size(); ++i) z[i] = o.x[i];
        break;
      }
      case 'c': {
        char **c = va_arg(ap, char **);
        for (size_t i = 0; c != nullptr && i < o.cls.size(); ++i) {
          const int32_t w = ctx->design->classes[i].width;
          // CLASS texts are blank-padded to the variable's width and cut there, with no
          // terminating null.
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
      // Other letters leave their target unwritten but still use up their argument.
      default: (void)va_arg(ap, double *); break;
    }
  }
  va_end(ap);
  return 1;
}

// A design fed by the rows, with raw continuous ranges measured from them.
struct Fed {
  // The context keeps pointers to the feed and the frequency variable inside this object, so a Fed
  // must stay where it was built.
  Fed(std::vector<ClassSpec> classes, int32_t nvars, std::vector<Obs> rows, bool freq = false)
      : td(std::move(classes), nvars, {}) {
    feed.rows = std::move(rows);
    for (int32_t i = 0; i < nvars; ++i) {
      double lo = 1e300, hi = -1e300;
      for (const Obs &o : feed.rows) lo = std::min(lo, o.x[i]), hi = std::max(hi, o.x[i]);
      // Passed as centre and half-width: values 1 to 10 give 5.5 and 4.5.
      td.set_range(i, (hi + lo) / 2, (hi - lo) / 2);
    }
    zdesctx *c = td.ctx();
    c->owner = &feed;
    c->rewind = feed_rewind;
    c->next = feed_next;
    c->fetch = feed_fetch;
    if (freq) {
      freqdesc.name = "f";
      freqdesc.namelen = 1;
      freqvar.desc = &freqdesc;
      c->freqvar = &freqvar;
    }
  }
  // Growing the vector can move its elements, so the design's pointer and count are set again each
  // time. The returned reference lasts until the vector next moves.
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
  std::vector<zcef> cefs = std::vector<zcef>();
  // The effect's list of continuous variables, here just variable 0; the spline keeps a pointer to
  // it.
  std::vector<int32_t> num = {0};
  zcefdesc opts{};
};

// A truncated-power spline of x0 with K percentile knots.
zcef pct_spline(Fed &f, int32_t K, int32_t pctdef, double *pcts = nullptr) {
  // Room is reserved so that references from add stay good for up to eight effects. The options
  // and the variable list belong to the Fed, so a second spline on the same one would overwrite
  // the settings of the first.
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
  c.num = f.num.data();
  c.nstmtvars = 1;
  c.ceffirst = 1;
  c.opts = &f.opts;
  return c;
}

// Without frequencies each row counts once; otherwise the list must be as long as the values.
std::vector<Obs> column(const std::vector<double> &x, const std::vector<double> &freq = {}) {
  std::vector<Obs> rows;
  for (size_t i = 0; i < x.size(); ++i) rows.push_back(Obs{{x[i]}, {}, freq.empty() ? 1 : freq[i]});
  return rows;
}

// Each line is a case name followed by its knots. A file that cannot be opened yields an empty
// map, which the caller's count of seven catches.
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

// Knots are held per variable; these splines have one, so entry 0 is all there is.
std::vector<double> knots_of(const zcef &c) {
  return std::vector<double>(c.opts->splknots[0], c.opts->splknots[0] + c.opts->splknotcnt[0]);
}

TEST(ConstructedEffectData, PercentileKnotsAgreeWithR) {
  const auto r = r_knots();
  ASSERT_EQ(7u, r.size());
  const std::vector<double> x = {3.2, 1.5, 7.7, 4.1, 9.0, 2.2, 6.3}, f = {2, 1, 3, 1, 2, 4, 1};
  std::vector<double> pcts = {10, 50, 90};
  struct Case {
    std::string name;
    std::vector<double> values, freqs;
    int32_t K, pctdef;
  };
  // freq_k3 and freq_pcts share data and knot count and differ in pctdef alone: with 0 the knots
  // come from the listed percentiles 10, 50 and 90.
  const std::vector<Case> cases = {
      {"ten_k1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, 1, 2}, {"ten_k3", {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {}, 3, 2},
      {"plain_k3", x, {}, 3, 2}, {"plain_k4", x, {}, 4, 2}, {"freq_k3", x, f, 3, 2}, {"freq_k4", x, f, 4, 2},
      {"freq_pcts", x, f, 3, 0}};
  for (const Case &c : cases) {
    // A fresh host for each case keeps messages and step state from carrying over.
    zuv::test::TestHost host;
    host.run([&] {
      Fed fed({}, 1, column(c.values, c.freqs), !c.freqs.empty());
      zcef &s = fed.add(pct_spline(fed, c.K, c.pctdef, pcts.data()));
      ASSERT_EQ(0, fed.run()) << c.name;
      // Compares doubles exactly, so the fixture must hold enough digits to read back as the same
      // values.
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
    zcef &n = tied.add(pct_spline(tied, 3, 2));
    // Set through the pointer to the shared options, after add but before the run that reads them.
    // Six of the seven values are 1, so type-2 quantiles below 6/7 all fall on 1 and the knots
    // coincide.
    n.opts->splnatural = 1;
    EXPECT_EQ(3, tied.run());
    // No usable observation for the percentiles: every frequency below 1.
    Fed none({}, 1, column({1, 2, 3}, {0, 0.5, 0}), true);
    none.add(pct_spline(none, 1, 2));
    EXPECT_EQ(3, none.run());
    // Nothing to do: no constructed effects and no statistics records.
    Fed empty({}, 1, column({1, 2}));
    EXPECT_EQ(0, empty.run());
  });
  // Both refused runs return 3, so the text is what shows that the tied knots were the reason for
  // the first.
  EXPECT_NE(std::string::npos, host.messages().find("ERROR: A natural spline cannot have two equal consecutive knots."))
      << host.messages();
}

}  // namespace
