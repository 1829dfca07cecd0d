// Statements of whole programs through zuv: a step with syntax errors fails with their count,
// and the steps after it still run.
#include <gtest/gtest.h>

#include "tests/support/run_zuv.h"

namespace parse_program_test {

namespace {

using zuv::test::run_zuv;

// Enough observations, with the groups overlapping, for the score model to be fitted.
const char kData[] =
    "id,treat,x1,age\n1,T,1,30\n2,C,2,41\n3,T,3,35\n4,C,5,28\n5,T,4,44\n6,C,1,33\n7,T,2,27\n"
    "8,C,3,39\n9,T,5,31\n10,C,4,36\n11,T,1,42\n12,C,2,29\n13,T,3,38\n14,C,5,45\n";

// Only the first step has mistakes: a misspelt statement name and a method without its
// parenthesised options. The second step reads the same data set with valid statements, so its
// result shows that reading starts afresh at the next PROC.
TEST(ParsePrograms, ASyntaxErrorFailsItsStepWithTheCountAndTheNextStepRuns) {
  auto run = run_zuv(
      "libname study 'data';\n"
      "proc quarnel data=study.obs;\n"
      "  asses ps;\n"
      "  match method=varratio;\n"
      "run;\n"
      "proc quarnel data=study.obs;\n"
      "  class treat;\n"
      "  psmodel treat = age;\n"
      "  assess ps / plots(only)=(box(display=(ps)) cdf);\n"
      "run;\n",
      {}, {{"data/obs.csv", kData}});
  EXPECT_EQ(2, run.exit_status) << run.log;
  ASSERT_EQ(2u, run.record["steps"].size()) << run.log;
  const auto &first = run.record["steps"][0];
  const auto &second = run.record["steps"][1];
  // The failure field holds the number of syntax errors for a failed step and null for one that
  // ran. The exit status stays 2 even though the last step succeeded.
  EXPECT_EQ(2, first["failure"]) << run.log;
  EXPECT_TRUE(second["failure"].is_null()) << run.log;
  EXPECT_EQ(0, second["status"]);
  // Each error names its place; the record keeps the line.
  int syntax = 0;
  for (const auto &m : first["messages"]) {
    if (m["number"] == "syntaxerror") {
      ++syntax;
      EXPECT_EQ("ERROR", m["severity"]);
      EXPECT_TRUE(m["line"] == 3 || m["line"] == 4) << m.dump();
    }
  }
  EXPECT_EQ(2, syntax) << first.dump(2);
  EXPECT_NE(std::string::npos, run.log.find("Line 3, column 3: syntax error at \"asses\"")) << run.log;
  // Two spaces, "match", a space and "method=" fill columns 1 to 15 and "varratio" 16 to 23, so
  // the semicolon found in place of a parenthesis is column 24.
  EXPECT_NE(std::string::npos, run.log.find("Line 4, column 24: syntax error at \";\"; expecting one of: (."))
      << run.log;
}

TEST(ParsePrograms, DumpStatementsListsTheNodesAndEffects) {
  auto run = run_zuv(
      "libname study 'data';\n"
      "proc quarnel data=study.obs;\n"
      "  class treat;\n"
      "  psmodel treat = age x1 age*x1;\n"
      "run;\n",
      {"--dump-statements"}, {{"data/obs.csv", kData}});
  EXPECT_EQ(0, run.exit_status) << run.log;
  // The dump is searched for as one unbroken text, so a change in the order of nodes, flags or
  // slots, or in the indentation, fails the test.
  EXPECT_NE(std::string::npos,
            run.stdout_text.find(
                "Statements of step 1:\nnode QUARNEL (line 2)\n  flags 37 datads\n"
                "  slot 1 continuous: variables age x1\n  slot 2 class: variables treat\n"
                "  slot 6 inds: data set STUDY.OBS\nnode PSMODEL (line 4)\n  flags 21 model_equals, 23 model\n"
                "  slot 21 treatvar: variables treat\n  slot 23 model_effects: effects age, x1, age*x1\n"))
      << run.stdout_text;
}

TEST(ParsePrograms, SynTraceFollowsDebug) {
  auto quiet = run_zuv("proc quarnel;\n");
  EXPECT_EQ(std::string::npos, quiet.log.find("SYN: ")) << quiet.log;
  // The same text is run again with the switch as the only difference. In "proc quarnel;" the
  // semicolon is the 13th character, hence the column in the trace.
  auto traced = run_zuv("proc quarnel;\n", {"--debug", "syn"});
  EXPECT_NE(std::string::npos, traced.log.find("SYN: statement 1 at line 1: QUARNEL\n")) << traced.log;
  EXPECT_NE(std::string::npos, traced.log.find("SYN: read ; at line 1, column 13")) << traced.log;
}

}  // namespace

}  // namespace parse_program_test
