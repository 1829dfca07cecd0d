// Spline options read from EFFECT statements: defaults, normalisation, thinning of knot and
// percent lists, and the refusals, as a table of statements; the binomial coefficient and
// the removal of repeats that the passes use.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "design/constructed/cefentries.h"
#include "design/constructed/cefopt.h"
#include "host/missing.h"
#include "statement_names.h"
#include "tests/design/constructed/cef_fixture.h"
#include "tests/support/effect_fixture.h"

namespace {

using levels_test::EffectStmt;
using levels_test::LevelsHost;

// The last cases bracket the int32_t limit: C(33,16) = 1166803110 still fits, while C(34,17) =
// 2333606220 does not, so zbinom has to answer 2147483647 there instead of a wrapped value. The
// rows with k = 0, k = n, k = 1 and k = n - 1 cover both ends of a row of Pascal's triangle.
TEST(CefEntries, BinomialCoefficientCapsAtTheLargestInt32) {
  struct Case {
    int32_t n, k, want;
  };
  const Case cases[] = {
      {5, 2, 10},
      {5, 0, 1},
      {5, 5, 1},
      {5, 1, 5},
      {5, 4, 5},
      {6, 3, 20},
      {10, 7, 120},
      {52, 5, 2598960},
      {33, 16, 1166803110},
      {40, 20, 2147483647},
      {34, 17, 2147483647},
  };
  for (const Case &c : cases) EXPECT_EQ(c.want, zbinom(c.n, c.k)) << c.n << " " << c.k;
}

TEST(CefEntries, RepeatsAreRemovedKeepingFirstOccurrences) {
  std::vector<int32_t> a = {3, 1, 3, 2, 1};
  // zdupdel compacts the array in place and returns how many values remain. The second 3 and the
  // second 1 go, so 3, 1, 2 move to the front, and the comparison stops there because the contents
  // past the returned count are not part of what is checked.
  ASSERT_EQ(3, zdupdel(a.data(), 5));
  EXPECT_EQ((std::vector<int32_t>{3, 1, 2}), std::vector<int32_t>(a.begin(), a.begin() + 3));
  std::vector<int32_t> b = {4, 4, 4};
  EXPECT_EQ(1, zdupdel(b.data(), 3));
  EXPECT_EQ(4, b[0]);
  // A null pointer is accepted together with a count of 0, so a caller with an empty list needs no
  // test of its own.
  EXPECT_EQ(0, zdupdel(nullptr, 0));
}

TEST(CefEntries, NewEntriesKeepTheIndexesWrittenForThem) {
  LevelsHost host;
  host.run([] {
    levels_test::Statements st;
    st.set_list(qrn_slot_continuous, {levels_test::v_x});
    st.set_list(qrn_slot_class, {levels_test::v_grade});
    zdesinfo d{};
    d.widthrule = -1;
    ASSERT_EQ(0, zdesign(&d, st.dataset(), qrn_slot_continuous, qrn_slot_class, st.main(), -1, 0, 0));
    using namespace levels_test;
    // An existing entry, a new one, a character variable, another new one.
    std::vector<int32_t> list = {v_x, v_x2, v_name, v_x3, 0};
    // The filler -7 shows which places zvaradd writes: the closing 0 in the list names no
    // variable, so its place in out keeps the -7.
    std::vector<int32_t> out(5, -7);
    // The return value 1 agrees with the single number left in the list, the character variable
    // v_name; the numbers of the numeric variables are set to 0. Index 2 is still taken by v_name,
    // which is why x3 lands in entry 3 and nvars becomes 4.
    EXPECT_EQ(1, zvaradd(st.dataset(), &d, 5, list.data(), out.data()));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, -7}), out);
    EXPECT_EQ((std::vector<int32_t>{0, 0, v_name, 0, 0}), list);
    ASSERT_EQ(4, d.nvars);
    EXPECT_EQ(v_x, d.vars[0].desc->varnum);
    EXPECT_EQ(v_x2, d.vars[1].desc->varnum);
    EXPECT_EQ(v_x3, d.vars[3].desc->varnum);
    // The two calls differ by v_grade, a CLASS variable with no numeric entry, and that alone
    // turns the answer from 0 to 1. The temporary vectors live until the end of the full
    // expression, so the pointers are valid during the calls.
    EXPECT_EQ(1, zvarany(&d, 2, std::vector<int32_t>{v_x, v_grade}.data()));
    EXPECT_EQ(0, zvarany(&d, 1, std::vector<int32_t>{v_x}.data()));

    // CLASS entries: an existing one and numbers below 1 add nothing.
    for (int32_t varnum : {int32_t{v_grade}, 0, -3}) zclsadd(st.dataset(), &d, nullptr, &varnum);
    EXPECT_EQ(1, d.nclass);
    const int32_t region = v_region;
    zclsadd(st.dataset(), &d, nullptr, &region);
    ASSERT_EQ(2, d.nclass);
    // zclsfind gives an index into d.classes, with -1 for a variable that has no CLASS entry, such
    // as the continuous x.
    EXPECT_EQ(1, zclsfind(&d, v_region));
    EXPECT_EQ(-1, zclsfind(&d, v_x));
    // Widths are laid end to end: a new entry starts where the previous one stops, and sumwidth
    // must grow by the new width at the same time, or offsets and total would disagree.
    EXPECT_EQ(d.classes[0].width, d.classes[1].rowoff);
    EXPECT_EQ(d.classes[0].width + d.classes[1].width, d.sumwidth);
    EXPECT_EQ(zpar_eff, d.classes[1].param);
  });
}

// One statement through zcefopt: the options, the result and the messages.
struct OptionRun {
  zcefdesc o{};
  // No case expects -1, so a run that ends before zcefopt returns shows up as a wrong result.
  int32_t result = -1;
  int32_t severity = 0;
  std::string messages;
  std::vector<double> kept;  // the knot values or percents kept, copied before the step ends
};

// Each call sets up its own host and an otherwise zeroed design, so neither severity nor messages
// carry over from an earlier statement. Everything a test looks at has to be copied into the
// OptionRun before the lambda ends.
OptionRun run_options(EffectStmt &e, int32_t nconst = 2, uint8_t flags2 = 0) {
  LevelsHost host;
  OptionRun r;
  host.run([&] {
    zdesinfo d{};
    d.flags2 = flags2;
    r.result = zcefopt(&d, &r.o, nconst, e.node(), "spl", 3);
    r.severity = d.severity;
    // Percents and knot values sit in separate lists, and the method decides which one counts. The
    // method read here is the one zcefopt settled on, which may differ from the one the statement
    // asked for.
    const double *kept = r.o.splknotmeth == zknot_pctl ? r.o.splpcts : r.o.splvalues;
    // A statement that gives just a number of knots has no list, so the pointer is null and kept
    // stays empty although splnknots is positive.
    if (kept != nullptr) r.kept.assign(kept, kept + r.o.splnknots);
    // The OptionRun is returned by value and outlives the step, so these pointers are cleared to
    // keep a caller from following them into released memory.
    r.o.splvalues = r.o.splpcts = r.o.splper2 = nullptr;  // the step's pool goes with it
    r.o.splnper = nullptr;
  });
  r.messages = host.messages();
  return r;
}

TEST(CefOptions, DefaultsOfABareSplineStatement) {
  EffectStmt e("spl", zcef_spline);
  const OptionRun r = run_options(e);
  ASSERT_EQ(0, r.result);
  EXPECT_EQ(0, r.severity);
  EXPECT_EQ(zknot_equal, r.o.splknotmeth);
  EXPECT_EQ(1, r.o.splbasis);
  EXPECT_EQ(3, r.o.spldegree);
  EXPECT_EQ(3, r.o.splnknots);
  // The bare statement gives 2; in the table of the next test flag 5 lowers this to 1 and flag 6
  // to 0.
  EXPECT_EQ(2, r.o.splpowers);
  EXPECT_EQ(0, r.o.splseparate);
  EXPECT_TRUE(is_missing(r.o.spllowbound));
  EXPECT_TRUE(is_missing(r.o.splhighbound));
  EXPECT_EQ("", r.messages);
}

TEST(CefOptions, NormalisationAndRefusals) {
  struct Case {
    const char *what;
    std::function<void(EffectStmt &)> set;
    // In this table a warning leaves result 0 with severity 4, while a refusal gives severity 1012
    // and a nonzero result: 3 for a percent out of range, 1 for the others.
    int32_t result, severity;
    int32_t method, basis, degree, nknots, powers;
    std::vector<double> values;  // the list kept (knot values or percents)
    const char *message;         // a part of the messages, or "" for none
  };
  using S = EffectStmt;
  const Case cases[] = {
      {"a knot list is sorted and thinned to degree + 1 repeats",
       [](S &e) {
         // The value 2 occurs five times and degree 3 allows four, so one copy is dropped and the
         // seven values given become six knots.
         e.number(13, 3).values(9, {2, 3, 2, 1, 2, 2, 2});
       },
       0,
       4,
       3,
       1,
       3,
       6,
       2,
       {1, 2, 2, 2, 2, 3},
       "WARNING: Knot values of constructed effect spl repeated more than 4 times are dropped."},
      {"a run within degree + 1 stays",
       [](S &e) {
         // Two copies of 0.25 are under the limit of four, so the list is just sorted and no
         // warning appears.
         e.number(13, 4).values(9, {0.5, 0.25, 0.25});
       },
       0,
       0,
       4,
       1,
       3,
       3,
       2,
       {0.25, 0.25, 0.5},
       ""},
      {"a percent outside 0..100 is refused unsorted",
       [](S &e) {
         // The refusal leaves the options partly filled: both percents and the count 2 can still
         // be read after result 3.
         e.number(13, 5).values(8, {10, 120});
       },
       3,
       1012,
       5,
       1,
       3,
       2,
       2,
       {10, 120},
       "ERROR: Percent 120"},
      {"an empty percent list asks for three",
       [](S &e) { e.number(13, 5).values(8, {}); },
       0,
       4,
       5,
       1,
       3,
       3,
       2,
       {},
       "WARNING: No percentiles are given"},
      {"a number of percentiles", [](S &e) { e.number(13, 5).number(8, 4, 2); }, 0, 0, 5, 1, 3, 4, 2, {}, ""},
      {"percents are sorted",
       [](S &e) {
         e.number(13, 5).values(8, {90, 10, 50});
       },
       0,
       0,
       5,
       1,
       3,
       3,
       2,
       {10, 50, 90},
       ""},
      {"a natural spline is cubic",
       [](S &e) { e.flag(1).number(5, 2); },
       0,
       4,
       1,
       2,
       3,
       3,
       2,
       {},
       "WARNING: Natural spline spl is cubic"},
      {"a natural spline refuses the B-spline basis",
       [](S &e) { e.flag(1).number(10, 1); },
       0,
       4,
       1,
       2,
       3,
       3,
       2,
       {},
       "WARNING: Natural spline spl uses the truncated power basis."},
      {"a natural spline refuses repeated knots",
       [](S &e) {
         // Two equal knots would pass the limit of degree + 1 repeats, but a natural spline allows
         // none, so this is an error and not a thinning.
         e.flag(1).number(13, 3).values(9, {1, 1});
       },
       1,
       1012,
       3,
       2,
       3,
       2,
       2,
       {1, 1},
       "ERROR: Natural spline spl cannot have repeated knots."},
      {"truncated power: multiscale becomes equal spacing",
       [](S &e) { e.number(10, 2).number(13, 2); },
       0,
       4,
       1,
       2,
       3,
       3,
       2,
       {},
       "WARNING: Multiscale knots need the B-spline basis"},
      {"truncated power: a full sequence becomes a list",
       [](S &e) {
         // Two knots are far below the six that a full sequence of degree 3 needs. The method has
         // already become 3 when that minimum would matter, so the statement passes with a
         // warning.
         e.number(10, 2).number(13, 6).values(9, {1, 2});
       },
       0,
       4,
       3,
       2,
       3,
       2,
       2,
       {1, 2},
       "WARNING: A full knot sequence needs the B-spline basis"},
      {"truncated power: bounds stay with a warning",
       [](S &e) { e.number(10, 2).number(6, -1); },
       0,
       4,
       1,
       2,
       3,
       3,
       2,
       {},
       "WARNING: Knot bounds have no effect"},
      {"a full sequence needs 2 x degree knots",
       [](S &e) {
         // Five knots are one short of 2 x 3 = 6.
         e.number(13, 6).values(9, {0, 1, 2, 3, 4});
       },
       1,
       1012,
       6,
       1,
       3,
       5,
       2,
       {0, 1, 2, 3, 4},
       "ERROR: A full knot sequence of degree 3 needs at least 6 knots."},
      {"flag 6 wins over flag 5", [](S &e) { e.flag(5).flag(6); }, 0, 0, 1, 1, 3, 3, 0, {}, ""},
      {"flag 5 drops one column", [](S &e) { e.flag(5); }, 0, 0, 1, 1, 3, 3, 1, {}, ""},
      {"a given knot count", [](S &e) { e.number(8, 5, 2); }, 0, 0, 1, 1, 3, 5, 2, {}, ""},
  };
  for (const Case &c : cases) {
    EffectStmt e("spl", zcef_spline);
    c.set(e);
    const OptionRun r = run_options(e);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, r.result);
    EXPECT_EQ(c.severity, r.severity);
    EXPECT_EQ(c.method, r.o.splknotmeth);
    EXPECT_EQ(c.basis, r.o.splbasis);
    EXPECT_EQ(c.degree, r.o.spldegree);
    EXPECT_EQ(c.nknots, r.o.splnknots);
    EXPECT_EQ(c.powers, r.o.splpowers);
    // Exact comparison of doubles is fine here, since the values are sorted and copied but not
    // computed.
    EXPECT_EQ(c.values, r.kept);
    // An empty text in the table demands that nothing at all was written, so an unexpected warning
    // fails the case.
    if (*c.message == 0) {
      EXPECT_EQ("", r.messages);
    } else {
      EXPECT_NE(std::string::npos, r.messages.find(c.message)) << r.messages;
    }
  }
}

TEST(CefOptions, BoundsAndTheRangeSwitch) {
  {
    EffectStmt e("spl", zcef_spline);
    // Bounds 0 and 9 are both given, yet both must come back missing, because flag 7 takes the
    // boundary knots from the data range.
    e.flag(7).number(6, 0).number(7, 9);
    const OptionRun r = run_options(e);
    EXPECT_EQ(0, r.result);
    EXPECT_EQ(1, r.o.splrangesw);
    EXPECT_TRUE(is_missing(r.o.spllowbound) && is_missing(r.o.splhighbound));
    EXPECT_NE(std::string::npos, r.messages.find("WARNING: Boundary knots at the data range replace")) << r.messages;
  }
  {
    EffectStmt e("spl", zcef_spline);
    // Seven knots meet the minimum of six for degree 3, so the statement is accepted and the upper
    // bound 9 is what draws the warning.
    e.number(13, 6).number(7, 9).values(9, {0, 0, 0, 1, 2, 2, 2});
    const OptionRun r = run_options(e);
    EXPECT_EQ(0, r.result);
    EXPECT_TRUE(is_missing(r.o.splhighbound));
    EXPECT_NE(std::string::npos, r.messages.find("WARNING: Knot bounds do not apply to a full knot sequence"))
        << r.messages;
  }
  {
    // The separate switch, the design's split bit and multiscale levels.
    EffectStmt e("spl", zcef_spline);
    e.number(13, 2).number(11, 1).number(12, 3);
    // The statement sets neither flag 2 nor flag 3; splsplit comes from the design's bit, and
    // splseparate is 1 although a bare statement gives 0.
    const OptionRun r = run_options(e, 3, zdes_splsep);
    EXPECT_EQ(1, r.o.splsplit);
    EXPECT_EQ(1, r.o.splseparate);
    EXPECT_EQ(1, r.o.splminlevel);
    EXPECT_EQ(3, r.o.splmaxlevel);
  }
}

}  // namespace
