// The number of controls a variable-ratio or full matching is to match, as it is lowered: each
// lowering's note gives the number asked and the number it is lowered to, first to the
// controls of the region, then to what the pairs within the caliper carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/analysis/model_records.h"

namespace {

using analysis_test::AnalysisHost;
using analysis_test::Group;
using analysis_test::Unit;

// Builds one group from bare scores, treated units first, with the units otherwise alike.
Group scored(const std::vector<double> &treated, const std::vector<double> &controls) {
  Group g;
  for (double p : treated) g.push_back(Unit{1, {1}, 1, 1, p});
  for (double p : controls) g.push_back(Unit{0, {1}, 1, 1, p});
  return g;
}

// Picks the lowering notes out of the run's messages and keeps their order. rfind with position 0
// tests for the prefix alone, so a message with these words further on is not taken.
std::vector<std::string> lowering_notes(const analysis_test::ModelRun &r) {
  std::vector<std::string> notes;
  for (const std::string &t : r.texts) {
    if (t.rfind("The number of controls to match", 0) == 0) notes.push_back(t);
  }
  return notes;
}

// Where ncontrol= is absent, the number asked is two per treated unit here: 10 for five, 4 for
// two. The first case has 8 controls, so 10 becomes 8. In the second, 4 controls suffice, but a
// caliper of 0.03 leaves just 0.2 with 0.21 and 0.3 with 0.31, so 4 becomes 2. In the third, 5
// becomes 3 and then 2, and both notes name 5 as the number asked. The last asks for 6 of 8 and is
// not lowered.
TEST(FlowTarget, EachLoweringSaysTheNumberAskedAndTheNumberUsed) {
  struct Case {
    const char *name, *match;
    std::vector<double> treated, controls;
    std::vector<std::string> notes;
  } cases[] = {
      {"to the region's controls",
       "match distance=ps method=varratio(kmin=1 kmax=3) caliper=.;",
       {0.2, 0.3, 0.4, 0.5, 0.6},
       {0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.22, 0.42},
       {"The number of controls to match, 10, is more than can be matched; it is lowered to 8."}},
      {"to what the pairs carry",
       "match distance=ps method=varratio(kmin=1 kmax=3) caliper(mult=one)=0.03;",
       {0.2, 0.3},
       {0.21, 0.31, 0.8, 0.9},
       {"The number of controls to match, 4, is more than can be matched; it is lowered to 2."}},
      {"first to the region, then to the pairs",
       "match distance=ps method=varratio(kmin=1 kmax=3 ncontrol=5) caliper(mult=one)=0.03;",
       {0.2, 0.3},
       {0.21, 0.31, 0.8},
       {"The number of controls to match, 5, is more than can be matched; it is lowered to 3.",
        "The number of controls to match, 5, is more than can be matched; it is lowered to 2."}},
      {"within reach",
       "match distance=ps method=varratio(kmin=1 kmax=3 ncontrol=6) caliper=.;",
       {0.2, 0.3, 0.4, 0.5, 0.6},
       {0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.22, 0.42},
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisHost host;
    // Gives the procedure a data set to open; the units matched come from the group below.
    host.write("d", "treat,p\n1,0.5\n0,0.5\n");
    const std::string program = std::string("proc quarnel data=work.d region=allobs; class treat; ") +
                                "psdata treatvar=treat(treated='1') ps=p; " + c.match;
    const analysis_test::ModelRun r = analysis_test::run_model(host, program, {scored(c.treated, c.controls)});
    ASSERT_EQ(1u, r.groups.size()) << r.messages;
    // Comparing the whole list checks the wording, the order and that no further note was written.
    EXPECT_EQ(c.notes, lowering_notes(r)) << r.messages;
    // A lowering leaves the step with status 4; without one it stays 0.
    EXPECT_EQ(c.notes.empty() ? 0 : 4, r.status);
  }
}

}  // namespace
