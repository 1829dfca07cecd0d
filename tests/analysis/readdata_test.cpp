// The read phase of a BY group: FREQ and WEIGHT adjusted, observations excluded in order with
// the gaps they leave in the observation numbers, assess-only variables with missing values
// dropped from the group's statistics, and a FREQ beyond 32 bits stopping its group only.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/procedure.h"
#include "host/missing.h"
#include "tests/analysis/analysis_fixture.h"

namespace readdata_test {

namespace {

using analysis_test::slot;

// What the read phase left for one group.
struct GroupRead {
  int32_t nused = 0;
  std::vector<int32_t> skip;
  std::vector<std::vector<double>> fixed;  // observation number, FREQ, WEIGHT, score
  std::vector<std::vector<double>> numeric;
  std::vector<std::string> classes;  // formatted CLASS block
  std::vector<int32_t> stat_excl;
};

struct ReadRun {
  std::vector<GroupRead> groups;
  std::string messages;
  std::vector<std::string> exclusions;  // the texts of the notes of excluded observations
  int32_t status = -1;
};

ReadRun run(const std::string &data, const std::string &statements) {
  analysis_test::AnalysisHost host;
  host.write("rd", data);
  ReadRun r;
  analysis_test::PhaseProbe probe(analysis_test::Phase::levelize, [&](qrn_state *s) {
    GroupRead g;
    g.nused = s->group.nused;
    for (const auto &rec : analysis_test::read_records(s, qrn_uf_skip, 1000, 4)) {
      int32_t flag;
      std::memcpy(&flag, rec.data(), 4);
      g.skip.push_back(flag);
    }
    const qrn_recview &v = s->work.dataview;
    const uint32_t num = static_cast<uint32_t>(v.block[qrn_datab_num] - v.buffer);
    const uint32_t fmt =
        v.block[qrn_datab_clsfmt] != nullptr ? static_cast<uint32_t>(v.block[qrn_datab_clsfmt] - v.buffer) : 0;
    for (const auto &rec : analysis_test::read_records(s, qrn_uf_data, s->group.nused, v.length)) {
      g.fixed.push_back({slot(rec, 0), slot(rec, 8), slot(rec, 16), slot(rec, 24)});
      std::vector<double> values;
      for (int32_t i = 0; i < s->model.nnum; ++i) values.push_back(slot(rec, num + 8 * i));
      g.numeric.push_back(values);
      if (fmt != 0)
        g.classes.emplace_back(reinterpret_cast<const char *>(rec.data() + fmt), s->input.clsoffsets[s->input.ncls]);
    }
    g.stat_excl.assign(s->group.stat_excl, s->group.stat_excl + s->statvec.veclen);
    r.groups.push_back(g);
    return 1;  // nothing after the read is looked at
  });
  zuv::Step &step = host.run([] { qrn_main(); }, "proc quarnel data=work.rd" + statements);
  r.messages = analysis_test::message_list(step);
  for (const zuv::MessageRecord &m : step.messages()) {
    if (m.catalog == 1049 && (m.number == 325 || m.number == 326)) r.exclusions.push_back(m.text);
  }
  r.status = step.status();
  return r;
}

TEST(ReadGroup, FreqWeightAndExclusionsOfOneGroup) {
  const std::string data =
      "g,treat,x,a,f,w,c\n"
      "1,0,1,5,2.7,1,p\n"         // 1 used: FREQ cut to 2
      "1,1,.,5,1,1,p\n"           // 2 excluded: the model variable is missing
      "1,0,2,.,0.5,-3,p\n"        // 3 used: FREQ 0, WEIGHT 0, the assess-only a missing
      "1,1,3,6,2147483647,.,q\n"  // 4 used: the largest FREQ, a missing WEIGHT is 0
      "1,0,4,7,1,2,\n"            // 5 excluded: a blank character CLASS value
      "1,1,5,8,.,1.5,q\n"         // 6 used: a missing FREQ is 0
      "1,.,6,9,1,1,q\n"           // 7 excluded: a missing numeric CLASS value
      "2,0,1,1,2147483648,1,p\n"  // group 2 stops at this FREQ
      "2,1,2,2,1,1,p\n";
  const ReadRun r = run(data, "; class treat c; psmodel treat = x c / weight=w; freq f; assess var=(a); by g;");
  ASSERT_EQ(r.groups.size(), 1u) << r.messages;
  const GroupRead &g = r.groups[0];
  EXPECT_EQ(g.nused, 4);
  EXPECT_EQ(g.skip, (std::vector<int32_t>{0, 1, 0, 0, 1, 0, 1}));
  const std::vector<std::vector<double>> fixed = {{1, 2, 1, 0}, {3, 0, 0, 0}, {4, 2147483647, 0, 0}, {6, 0, 1.5, 0}};
  EXPECT_EQ(g.fixed, fixed);
  ASSERT_EQ(g.numeric.size(), 4u);
  EXPECT_EQ(g.numeric[0], (std::vector<double>{1, 5}));
  EXPECT_EQ(g.numeric[2], (std::vector<double>{3, 6}));
  EXPECT_TRUE(is_missing(g.numeric[1][1]));  // kept as it came: it excludes nothing
  ASSERT_EQ(g.classes.size(), 4u);
  EXPECT_EQ(g.classes[3].substr(g.classes[3].size() - 1), "q");
  // a is the only covariate of the statistics vector: its slot is left out, PS and LPS stay.
  EXPECT_EQ(g.stat_excl, (std::vector<int32_t>{1, 0, 0}));
  EXPECT_EQ(r.messages, "325 326 326 326 223 222");
  EXPECT_EQ(r.exclusions, (std::vector<std::string>{
                              "Observations not used in this BY group: 3 of the 7 read, each for a missing value of a "
                              "variable the analysis needs.",
                              "Variable x is missing in 1 of them, by observation number: 2.",
                              "Variable treat is missing in 1 of them, by observation number: 7.",
                              "Variable c is missing in 1 of them, by observation number: 5.",
                          }));
  EXPECT_EQ(r.status, 112);
}

TEST(ReadGroup, WithoutFreqAndWeightEveryRecordCarriesOne) {
  const ReadRun r = run("treat,x\n0,1\n1,2\n0,3\n1,4\n", "; class treat; psmodel treat = x;");
  ASSERT_EQ(r.groups.size(), 1u) << r.messages;
  for (const auto &f : r.groups[0].fixed) {
    EXPECT_EQ(f[1], 1.0);
    EXPECT_EQ(f[2], 1.0);
    EXPECT_EQ(f[3], 0.0);
  }
  EXPECT_EQ(r.groups[0].nused, 4);
}

TEST(ReadGroup, GivenScoresExcludeFirstAndAGroupCanBeEmpty) {
  const std::string data =
      "g,treat,ps,x\n"
      "1,0,0.2,3\n"
      "1,1,.,1\n"    // a missing score excludes
      "1,0,0.4,.\n"  // with given scores the ASSESS variables are required
      "1,1,0.6,2\n"
      "2,0,.,1\n"
      "2,1,.,2\n";
  const ReadRun r = run(data, "; class treat; psdata treatvar=treat ps=ps; assess var=(x); by g;");
  ASSERT_EQ(r.groups.size(), 2u) << r.messages;
  EXPECT_EQ(r.groups[0].skip, (std::vector<int32_t>{0, 1, 1, 0}));
  ASSERT_EQ(r.groups[0].fixed.size(), 2u);
  EXPECT_EQ(r.groups[0].fixed[0], (std::vector<double>{1, 1, 1, 0.2}));
  EXPECT_EQ(r.groups[0].fixed[1], (std::vector<double>{4, 1, 1, 0.6}));
  EXPECT_EQ(r.messages, "325 326 326 325 326");
  EXPECT_EQ(r.exclusions[2], "Variable x is missing in 1 of them, by observation number: 3.");
  EXPECT_EQ(r.exclusions[4], "Variable ps is missing in 2 of them, by observation number: 1, 2.");
  // Every observation of the second group is excluded: no QRNDATA record.
  EXPECT_EQ(r.groups[1].nused, 0);
  EXPECT_EQ(std::vector<int32_t>(r.groups[1].skip.begin(), r.groups[1].skip.begin() + 2), (std::vector<int32_t>{1, 1}));
  EXPECT_TRUE(r.groups[1].fixed.empty());
}

// Every observation read and not used is counted in its group's note, and in the note of every
// variable whose missing value it has, with the first three observation numbers of each.
TEST(ReadGroup, ExcludedObservationsAreCountedPerGroupAndVariable) {
  const std::string data =
      "g,treat,x,c\n"
      "1,0,.,p\n"
      "1,1,.,p\n"
      "1,0,1,p\n"
      "1,.,.,q\n"  // missing both: it counts for treat and x alike
      "1,1,.,q\n"
      "1,0,2,\n"
      "1,1,.,q\n"
      "1,0,3,p\n"
      "2,0,1,p\n"  // nothing excluded: no note for this group
      "2,1,2,p\n"
      "2,0,3,q\n"
      "2,1,4,q\n"
      "3,1,5,p\n"
      "3,0,6,p\n"
      "3,.,7,p\n";
  const ReadRun r = run(data, "; class treat c; psmodel treat = x c; by g;");
  ASSERT_EQ(r.groups.size(), 3u) << r.messages;
  EXPECT_EQ(r.groups[0].nused, 2);
  EXPECT_EQ(r.groups[1].nused, 4);
  EXPECT_EQ(r.groups[2].nused, 2);
  EXPECT_EQ(r.exclusions, (std::vector<std::string>{
                              "Observations not used in this BY group: 6 of the 8 read, each for a missing value of a "
                              "variable the analysis needs.",
                              "Variable x is missing in 5 of them, by observation number: 1, 2, 4 and 2 more.",
                              "Variable treat is missing in 1 of them, by observation number: 4.",
                              "Variable c is missing in 1 of them, by observation number: 6.",
                              "Observations not used in this BY group: 1 of the 3 read, each for a missing value of a "
                              "variable the analysis needs.",
                              "Variable treat is missing in 1 of them, by observation number: 3.",
                          }));
}

}  // namespace

}  // namespace readdata_test
