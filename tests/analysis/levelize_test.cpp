// The levelization phase of a BY group: QRNLREG records of the LaLonde data against R, the
// treated level under every TREATED= form, the group labels cut to fit, two-level CLASS
// covariates, the scales, and the checks that stop a group.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/procedure.h"
#include "host/missing.h"
#include "tests/analysis/analysis_fixture.h"

namespace levelize_test {

namespace {

using analysis_test::slot;

std::string text(const qrn_lblbuf &b) { return std::string(b.text, static_cast<size_t>(b.len)); }

// What levelization left for one group, seen where the fit would start.
struct Group {
  std::vector<std::vector<uint8_t>> records;
  uint32_t length = 0;
  int32_t width = 0, nclsdisp = 0, nvec = 0, treatedidx = -1, ntrt = 0, nctl = 0;
  int64_t ftrt = 0, fctl = 0;
  std::string treated, control, label_trt, label_ctl;
  int32_t wid_treat = 0;
  std::vector<double> scales;
  std::vector<int32_t> clsbin;
  std::vector<std::string> cls0, cls1;
  std::vector<int32_t> clsmax;
};

struct LevelRun {
  std::vector<Group> groups;
  std::string messages;
  std::vector<std::string> texts;  // the procedure's messages as the log shows them
  int32_t status = -1;
};

LevelRun run(const std::string &program, const std::vector<std::pair<std::string, std::string>> &files = {},
             analysis_test::Phase at = analysis_test::Phase::fit_psmodel) {
  analysis_test::AnalysisHost host;
  for (const auto &[name, body] : files) host.write(name, body);
  LevelRun r;
  analysis_test::PhaseProbe probe(at, [&](qrn_state *s) {
    Group g;
    g.length = s->work.lregview.length;
    g.records = analysis_test::read_records(s, qrn_uf_lreg, s->group.nused, g.length);
    g.width = s->group.designwidth;
    g.nclsdisp = s->balance.nclsdisp;
    g.nvec = s->statvec.nvec;
    g.treatedidx = s->group.treatedidx;
    g.ntrt = s->group.ntrtrec;
    g.nctl = s->group.nctlrec;
    g.ftrt = s->group.ftrt;
    g.fctl = s->group.fctl;
    g.treated = text(s->input.labels[4]);
    g.control = text(s->input.labels[5]);
    g.label_trt = text(s->input.labels[0]);
    g.label_ctl = text(s->input.labels[1]);
    g.wid_treat = s->output.charslots.wid_treat;
    g.scales.assign(s->group.numscale, s->group.numscale + s->model.nnum);
    for (int32_t k = 0; k < s->balance.nclsdisp; ++k) {
      g.clsbin.push_back(s->group.clsbin[k]);
      g.cls0.push_back(s->group.clsbin[k] ? text(s->balance.clslabels1[k]) : "");
      g.cls1.push_back(s->group.clsbin[k] ? text(s->balance.clslabels2[k]) : "");
      g.clsmax.push_back(s->group.clsbin[k] ? s->balance.clslabels3[k].len : 0);
    }
    r.groups.push_back(g);
    return 1;  // the records are all this test looks at
  });
  zuv::Step &step = host.run([] { qrn_main(); }, program);
  r.messages = analysis_test::message_list(step);
  for (const zuv::MessageRecord &m : step.messages()) {
    if (m.catalog) r.texts.push_back(m.text);
  }
  r.status = step.status();
  return r;
}

std::vector<std::vector<double>> read_expected(const std::string &name) {
  std::ifstream in(zuv::test::source_path("tests/fixtures/analysis/" + name));
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::vector<double> v;
    std::stringstream fields(line);
    for (std::string f; std::getline(fields, f, ',');) v.push_back(std::stod(f));
    rows.push_back(v);
  }
  return rows;
}

TEST(Levelize, LalondeRecordsAgainstR) {
  const LevelRun r =
      run("proc quarnel data=study.lalonde; class treat race;"
          " psmodel treat(treated='1') = age educ race married nodegree re74 re75;"
          " assess var=(age educ race married nodegree re74 re75);");
  ASSERT_EQ(r.groups.size(), 1u) << r.messages;
  EXPECT_EQ(r.messages, "226");  // race has three levels: no indicator
  const Group &g = r.groups[0];
  const auto expected = read_expected("lalonde_lreg.csv");
  ASSERT_EQ(expected.size(), 614u);
  ASSERT_EQ(g.records.size(), 614u);
  ASSERT_EQ(g.width, 9);
  EXPECT_EQ(g.length, 8u * (9 + 0 + 1 + 6 + 5));
  EXPECT_EQ(g.ntrt, 185);
  EXPECT_EQ(g.nctl, 429);
  EXPECT_EQ(g.ftrt, 185);
  EXPECT_EQ(g.treatedidx, 1);
  for (size_t i = 0; i < 614; ++i) {
    const auto &rec = g.records[i];
    const auto &e = expected[i];
    SCOPED_TRACE(testing::Message() << "observation " << i + 1);
    EXPECT_EQ(slot(rec, 0), e[0]);
    EXPECT_EQ(slot(rec, 8), 1.0);
    EXPECT_EQ(slot(rec, 16), 1.0);
    EXPECT_EQ(slot(rec, 24), 0.0);
    EXPECT_EQ(slot(rec, 32), e[1]);
    for (int32_t c = 0; c < 9; ++c) EXPECT_EQ(slot(rec, 40 + 8 * c), e[2 + c]) << "design column " << c;
    EXPECT_TRUE(is_missing(slot(rec, 40 + 8 * 9)));
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(slot(rec, 40 + 8 * (10 + k)), e[11 + k]) << "covariate " << k;
  }
}

const char kTwoLevels[] = "g,t,x,b\n1,0,1,u\n1,1,2,v\n1,0,3,u\n1,1,4,v\n1,1,6,u\n";

TEST(Levelize, TreatedLevelUnderEveryForm) {
  struct Case {
    const char *treated;
    const char *json;  // the treatment's description, or none
    int32_t idx;
    const char *messages;
  } cases[] = {
      {"", nullptr, 0, "327"},  // the level taken is named
      {"(treated=first)", nullptr, 0, ""},
      {"(treated=last)", nullptr, 1, ""},
      {"(treated='1')", nullptr, 1, ""},
      {"(treated='1')", "{\"variables\": {\"t\": {\"format\": \"4.\"}}}", 1, ""},  // levels "   0", "   1"
      {"(treated='2')", nullptr, -1, "227 281"},                                   // refused, with the levels
  };
  for (const Case &c : cases) {
    LevelRun r;
    {
      analysis_test::AnalysisHost host;
      host.write("tl", kTwoLevels);
      if (c.json != nullptr) std::ofstream(host.work + "/tl.json") << c.json;
      std::vector<int32_t> idx;
      std::vector<double> indicators;
      analysis_test::PhaseProbe probe(analysis_test::Phase::fit_psmodel, [&](qrn_state *s) {
        idx.push_back(s->group.treatedidx);
        for (const auto &rec : analysis_test::read_records(s, qrn_uf_lreg, s->group.nused, s->work.lregview.length)) {
          indicators.push_back(slot(rec, 32));
        }
        return 1;
      });
      zuv::Step &step = host.run([] { qrn_main(); },
                                 std::string("proc quarnel data=work.tl; class t; psmodel t") + c.treated + " = x;");
      r.messages = analysis_test::message_list(step);
      r.status = step.status();
      SCOPED_TRACE(c.treated);
      EXPECT_EQ(r.messages, c.messages);
      if (c.idx < 0) {
        EXPECT_TRUE(idx.empty());
        EXPECT_EQ(r.status, 112);
        continue;
      }
      ASSERT_EQ(idx, std::vector<int32_t>{c.idx});
      const std::vector<double> first = {1, 0, 1, 0, 0}, last = {0, 1, 0, 1, 1};
      EXPECT_EQ(indicators, c.idx == 0 ? first : last);
    }
  }
}

// Without TREATED= the note names the level taken and the TREATED= that takes the other, again
// in a group whose first level is another; a TREATED= text that is no level is refused with
// the levels listed, the first ten and a count of the rest.
TEST(Levelize, TheTreatedLevelIsNamedAndALevelNotFoundListsTheLevels) {
  const LevelRun groups = run("proc quarnel data=work.tg; class t; psmodel t = x; by g;",
                              {{"tg",
                                "g,t,x\n1,no,1\n1,yes,2\n1,no,3\n1,yes,4\n2,no,1\n2,yes,2\n2,yes,3\n2,no,4\n"
                                "3,maybe,1\n3,no,2\n3,maybe,3\n3,no,4\n"}});
  ASSERT_EQ(groups.groups.size(), 3u) << groups.messages;
  EXPECT_EQ(groups.texts, (std::vector<std::string>{
                              "Level no of t, the first of its two levels, is the treated group; t(treated='yes') "
                              "makes level yes the treated group.",
                              "Level maybe of t, the first of its two levels, is the treated group; t(treated='no') "
                              "makes level no the treated group.",
                          }));
  EXPECT_EQ(groups.status, 0);

  const LevelRun male = run("proc quarnel data=work.sx; class sex; psmodel sex(treated='Male') = x;",
                            {{"sx", "sex,x\nF,1\nM,2\nF,3\nM,4\n"}});
  EXPECT_TRUE(male.groups.empty());
  ASSERT_EQ(male.texts.size(), 2u) << male.messages;
  EXPECT_EQ(male.texts[1], "Variable sex has 2 levels in this BY group: F, M.");
  EXPECT_EQ(male.status, 112);

  std::string many = "t,x\n";
  for (int i = 0; i < 12; ++i) many += std::string(1, static_cast<char>('a' + i)) + ",1\n";
  const LevelRun twelve = run("proc quarnel data=work.mn; class t; psmodel t = x;", {{"mn", many}});
  ASSERT_EQ(twelve.texts.size(), 2u) << twelve.messages;
  EXPECT_EQ(twelve.texts[1], "Variable t has 12 levels in this BY group: a, b, c, d, e, f, g, h, i, j and 2 more.");
}

TEST(Levelize, GroupLabelsCutToFit) {
  const std::string name20 = "treatmentvariable_20";
  const auto program = [&](const std::string &a, const std::string &b) {
    const std::string data = name20 + ",x\n" + a + ",1\n" + b + ",2\n" + a + ",3\n" + b + ",4\n";
    return run("proc quarnel data=work.lab; class " + name20 + "; psmodel " + name20 + " = x;", {{"lab", data}});
  };
  const std::string l25a(25, 'a'), l25b(25, 'b');
  const LevelRun cut = program(l25a, l25b);
  ASSERT_EQ(cut.groups.size(), 1u) << cut.messages;
  EXPECT_EQ(cut.messages, "327 230 231");
  EXPECT_EQ(cut.status, 4);
  EXPECT_EQ(cut.groups[0].label_trt, "Treated (" + name20.substr(0, 12) + " = " + l25a.substr(0, 18) + ")");
  EXPECT_EQ(cut.groups[0].label_ctl, "Control (" + name20.substr(0, 12) + " = " + l25b.substr(0, 18) + ")");
  EXPECT_EQ(cut.groups[0].treated, l25a);  // the level itself stays whole
  EXPECT_EQ(cut.groups[0].wid_treat, 9 + 12 + 3 + 18 + 1);

  const LevelRun whole = program(std::string(10, 'a'), std::string(10, 'b'));  // 20 + 10: fits
  ASSERT_EQ(whole.groups.size(), 1u) << whole.messages;
  EXPECT_EQ(whole.messages, "327");
  EXPECT_EQ(whole.groups[0].label_trt, "Treated (" + name20 + " = " + std::string(10, 'a') + ")");

  const LevelRun name_only = program(std::string(15, 'a'), std::string(15, 'b'));  // the name is cut
  ASSERT_EQ(name_only.groups.size(), 1u) << name_only.messages;
  EXPECT_EQ(name_only.messages, "327");
  EXPECT_EQ(name_only.groups[0].label_ctl, "Control (" + name20.substr(0, 12) + " = " + std::string(15, 'b') + ")");
}

TEST(Levelize, GroupChecksStopOnlyTheirGroup) {
  const std::string data =
      "g,t,x\n"
      "1,0,1\n1,0,2\n1,0,3\n"         // one treatment level
      "2,0,1\n2,1,2\n2,0,3\n2,1,4\n"  // goes on
      "3,0,1\n3,1,2\n3,1,3\n"         // one treated record: the first level, 0, is treated
      "4,0,1\n4,1,2\n4,0,3\n";        // one control record
  const LevelRun r = run("proc quarnel data=work.gc; class t; psmodel t = x; by g;", {{"gc", data}});
  // 281 lists the treatment's levels; 327 names the treated level in the first group that has
  // two, and in no later one that takes the same.
  EXPECT_EQ(r.messages, "225 281 327 228 229");
  EXPECT_EQ(r.groups[0].label_trt, "Treated (t = 0)");
  ASSERT_EQ(r.groups.size(), 1u);
  EXPECT_EQ(r.groups[0].ntrt, 2);
  EXPECT_EQ(r.status, 112);

  // Two treated records with FREQ 0 still count.
  const LevelRun zero = run("proc quarnel data=work.fz; class t; psmodel t = x; freq f;",
                            {{"fz", "t,x,f\n0,1,0\n1,2,2\n0,3,0\n1,4,3\n"}});
  ASSERT_EQ(zero.groups.size(), 1u) << zero.messages;
  EXPECT_EQ(zero.groups[0].ftrt, 0);
  EXPECT_EQ(zero.groups[0].fctl, 5);
}

TEST(Levelize, TwoLevelCovariatesAndScales) {
  const std::string data =
      "t,x,k,c,b,m,a\n"
      "0,1,5,categorical value one,u,.,1\n"
      "1,3,5,categorical value two,v,.,.\n"
      "0,5,5,categorical value one,w,.,2\n"
      "1,9,5,categorical value two,u,.,3\n";
  const LevelRun r =
      run("proc quarnel data=work.cov; class t c b; psmodel t = x k c b; assess var=(c b m a);", {{"cov", data}});
  ASSERT_EQ(r.groups.size(), 1u) << r.messages;
  EXPECT_EQ(r.messages, "223 223 327 226");  // m and a have missing values; b has three levels
  const Group &g = r.groups[0];
  EXPECT_EQ(g.clsbin, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(g.cls0[0], "categorical valu");  // 16 characters
  EXPECT_EQ(g.cls1[0], "categorical valu");
  EXPECT_EQ(g.clsmax[0], 16);
  // x: a quarter of 9 - 1; k is constant and m has no value: 1; a: a quarter of 3 - 1.
  EXPECT_EQ(g.scales, (std::vector<double>{2.0, 1.0, 1.0, 0.5}));
  ASSERT_EQ(g.records.size(), 4u);
  const uint32_t cls = 40 + 8 * static_cast<uint32_t>(g.width);
  const double indicators[] = {1, 0, 1, 0};  // c at its first level is 1
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(slot(g.records[i], cls), indicators[i]);
    EXPECT_TRUE(is_missing(slot(g.records[i], cls + 8)));
  }
  // The design row: intercept, x / 2, k / 1, c's one column, b's two.
  EXPECT_EQ(g.width, 6);
  EXPECT_EQ(slot(g.records[3], 48), 4.5);
  EXPECT_EQ(slot(g.records[3], 56), 5.0);
}

TEST(Levelize, VariablesOutsideTheModel) {
  // ASSESS VAR= and MAH VAR= variables the model does not have, and given scores with one:
  // the design has entries for the model's variables only, the covariates come unscaled.
  const std::string data = "t,x,y,z,ps\n0,1,10,100,0.2\n1,2,20,200,0.4\n0,3,30,300,0.3\n1,4,40,400,0.6\n";
  const LevelRun fitted =
      run("proc quarnel data=work.out; class t; psmodel t = x; assess var=(y); "
          "match distance=mah(var=(z y));",
          {{"out", data}});
  ASSERT_EQ(fitted.groups.size(), 1u) << fitted.messages;
  const Group &f = fitted.groups[0];
  EXPECT_EQ(f.width, 2);
  ASSERT_EQ(f.nvec, 2);
  const uint32_t cov = 40 + 8 * 2;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(slot(f.records[i], 40 + 8), static_cast<double>(i + 1) / 0.75);
    const double a = slot(f.records[i], cov), b = slot(f.records[i], cov + 8);
    EXPECT_EQ(a + b, 110.0 * static_cast<double>(i + 1));  // z and y, in the vector's order
  }

  const LevelRun given = run("proc quarnel data=work.out; class t; psdata treatvar=t ps=ps; assess var=(y);",
                             {{"out", data}}, analysis_test::Phase::compute_scores);
  ASSERT_EQ(given.groups.size(), 1u) << given.messages;
  EXPECT_EQ(given.groups[0].width, 0);
  for (size_t i = 0; i < 4; ++i) {
    const double scores[] = {0.2, 0.4, 0.3, 0.6};
    EXPECT_EQ(slot(given.groups[0].records[i], 24), scores[i]);
    EXPECT_EQ(slot(given.groups[0].records[i], 40), 10.0 * static_cast<double>(i + 1));
  }
}

}  // namespace

}  // namespace levelize_test
