// The preparation pass inside the procedure's BY-group loop: at the levelization phase of each
// group the pass runs on the procedure's own design context, reading the group through the
// default readers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/phases.h"
#include "base/text.h"
#include "design/readers/readers.h"
#include "design/step/desprep.h"
#include "frame/procedure.h"
#include "host/missing.h"
#include "state/state.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/session.h"

namespace {

std::function<void(qrn_state *)> at_levelize_probe;

// Stands in for the levelization phase: the probe, and the group ends there, since no model
// records were written for the fit.
int32_t probe(qrn_state *state) {
  at_levelize_probe(state);
  return 1;
}

// Runs the program with the probe called at each group's levelization; returns the messages.
std::string run(const std::string &program, const std::function<void(qrn_state *)> &at_levelize) {
  zuv::test::TestHost host;
  host.session().set_library("STUDY", zuv::test::source_path("examples/data"));
  host.session().set_library("LEVELS", zuv::test::source_path("tests/fixtures/levels"));
  at_levelize_probe = at_levelize;
  qrn_phasetab phases = qrn_phases_real;
  phases.levelize = probe;
  qrn_phases = &phases;
  host.run([] { qrn_main(); }, program);
  qrn_phases = &qrn_phases_real;
  return host.messages();
}

std::vector<std::string> levels_of(const zclsvar &c) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < c.nlevels; ++i)
    out.emplace_back(c.levels[i], zlenblank(c.levels[i], static_cast<uint64_t>(c.width)));
  return out;
}

TEST(DesignPreparation, LalondeModel) {
  int32_t result = -1;
  std::vector<std::string> race, treat;
  std::vector<int32_t> first;
  int32_t ncols = 0, racecol = -1, ref = -9;
  std::vector<std::pair<double, double>> ranges;
  const std::string messages =
      run("proc quarnel data=study.lalonde; class treat race;"
          " psmodel treat = age educ race married nodegree re74 re75;",
          [&](qrn_state *s) {
            result = zdesprep(&s->group.desctx);
            const zdesinfo &d = s->model.desinfo;
            treat = levels_of(d.classes[0]);
            race = levels_of(d.classes[1]);
            ref = d.classes[1].ref;
            ncols = d.ncols;
            for (int32_t e = 0; e < d.neffects; ++e) first.push_back(d.effects[e].firstcol);
            racecol = d.effects[3].ncols;
            for (int32_t i = 0; i < d.nvars; ++i) ranges.emplace_back(d.vars[i].centre, d.vars[i].halfrange);
          });
  EXPECT_EQ(0, result) << messages;
  EXPECT_EQ((std::vector<std::string>{"black", "hispan", "white"}), race);
  EXPECT_EQ((std::vector<std::string>{"0", "1"}), treat);
  EXPECT_EQ(2, ref);  // the last level
  EXPECT_EQ(9, ncols);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 5, 6, 7, 8}), first);
  EXPECT_EQ(2, racecol);
  // R: range() of age, educ, married, nodegree, re74, re75 (tests/fixtures/levels/make_lalonde_ranges.R).
  const std::vector<std::pair<double, double>> r = {
      {35.5, 19.5}, {9, 9}, {0.5, 0.5}, {0.5, 0.5}, {17520.035, 17520.035}, {12571.120000000001, 12571.120000000001}};
  EXPECT_EQ(r, ranges);
}

TEST(DesignPreparation, ASecondPreparationStartsFromTheReferenceAsGiven) {
  std::vector<std::vector<std::string>> levels;
  std::vector<int32_t> refs, results;
  static char b[] = "b";
  run("proc quarnel data=levels.bygroups; class treat grp; psmodel treat = age grp; by site;", [&](qrn_state *s) {
    zdesinfo &d = s->model.desinfo;
    zclsvar &grp = d.classes[1];
    if (levels.empty()) {
      grp.ref = zref_value;
      grp.reftext = b;
    }
    // As the procedure does for every group: levels and ranges are measured afresh.
    for (int32_t i = 0; i < d.nclass; ++i) d.classes[i].nlevels = 0;
    for (int32_t i = 0; i < d.nvars; ++i) d.vars[i].range = 0;
    results.push_back(zdesprep(&s->group.desctx));
    levels.push_back(levels_of(grp));
    refs.push_back(grp.ref);
  });
  EXPECT_EQ((std::vector<int32_t>{0, 0}), results);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"b", "c"}, {"a", "b", "c"}}), levels);
  EXPECT_EQ((std::vector<int32_t>{0, 1}), refs);  // b in each group
}

TEST(DesignPreparation, ResultsOfADesignThatCannotBePrepared) {
  // A continuous variable without a value: no observation is complete, so nothing has levels.
  int32_t result = -1;
  run("proc quarnel data=levels.bygroups; class treat; psmodel treat = age allmiss;",
      [&](qrn_state *s) { result = zdesprep(&s->group.desctx); });
  EXPECT_EQ(1, result);
  // A reference value that is none of the levels.
  static char z[] = "z";
  int32_t severity = 0;
  const std::string messages =
      run("proc quarnel data=levels.bygroups; class treat grp; psmodel treat = age grp;", [&](qrn_state *s) {
        s->model.desinfo.classes[1].ref = zref_value;
        s->model.desinfo.classes[1].reftext = z;
        result = zdesprep(&s->group.desctx);
        severity = s->model.desinfo.severity;
      });
  EXPECT_EQ(2, result);
  EXPECT_EQ(112, severity);
  EXPECT_NE(std::string::npos,
            messages.find("ERROR: The reference level given for CLASS variable grp is none of its levels."))
      << messages;
}

TEST(DesignPreparation, TheObservationHooksItBinds) {
  // Weights 1, 0, 2, -1, 1, missing, 0.5, 3: a weight that is missing or not positive makes an
  // observation unusable for the weight hook, and 0 passes when zero weights are allowed; the
  // response hook does not look at the weight.
  std::vector<int32_t> weight, zero_allowed, response;
  run("proc quarnel data=levels.bygroups; class treat grp; psmodel treat = age grp / weight=wt;", [&](qrn_state *s) {
    zdesctx &ctx = s->group.desctx;
    ASSERT_EQ(0, zdesprep(&ctx));
    ASSERT_NE(nullptr, ctx.fitrec.whook);
    ASSERT_NE(nullptr, ctx.fitrec.yhook);
    for (uint8_t flags2 : {uint8_t{0}, zdes_zerowgt}) {
      s->model.desinfo.flags2 = flags2;
      ctx.rewind(&ctx);
      while (ctx.next(&ctx) != 0) {
        double w = -7;
        (flags2 == 0 ? weight : zero_allowed).push_back(ctx.fitrec.whook(&ctx, &w));
        if (flags2 == 0) response.push_back(ctx.fitrec.yhook(&ctx, nullptr));
      }
    }
  });
  EXPECT_EQ((std::vector<int32_t>{1, 0, 1, 0, 1, 0, 1, 1}), weight);
  EXPECT_EQ((std::vector<int32_t>{1, 1, 1, 0, 1, 0, 1, 1}), zero_allowed);
  EXPECT_EQ((std::vector<int32_t>(8, 1)), response);
}

TEST(DesignPreparation, ClassVariablesWithOneLevelAreNoted) {
  // Within a BY group of site, site has one level; treat has two in each group.
  const std::string one =
      run("proc quarnel data=levels.bygroups; class treat site; psmodel treat = age site; by site;", [&](qrn_state *s) {
        for (int32_t i = 0; i < s->model.desinfo.nclass; ++i) s->model.desinfo.classes[i].nlevels = 0;
        for (int32_t i = 0; i < s->model.desinfo.nvars; ++i) s->model.desinfo.vars[i].range = 0;
        EXPECT_EQ(0, zdesprep(&s->group.desctx));
        zclsonelev(&s->group.desctx);
      });
  EXPECT_NE(std::string::npos, one.find("NOTE: CLASS variable site has a single level, 1.")) << one;
  EXPECT_NE(std::string::npos, one.find("NOTE: CLASS variable site has a single level, 2.")) << one;
  EXPECT_EQ(std::string::npos, one.find("variable treat has a single")) << one;
}

}  // namespace
