// Errors about the data name the data: after the catalogue's message, a note names the variable
// and the values or observations to blame (the first three, and a count of the rest); a statement
// keyword where a variable was wanted suggests the missing semicolon and is its statement's one
// error. A step whose only reason
// for status 4 is a note says so in its closing line.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_zuv.h"
#include "tests/support/text_files.h"

namespace data_errors_test {

namespace {

using zuv::test::has;

const char kLib[] = "libname study 'data';\n";

TEST(DataErrors, EachErrorAboutTheDataIsFollowedByANoteNamingTheData) {
  struct Case {
    std::string what, data, statements;
    std::string error, note;  // the note comes right after the error
  } cases[] = {
      {"three treatment levels", "t,x\n1,2\n2,3\n3,4\n1,5\n2,1\n3,2\n", "class t; psmodel t = x;",
       "ERROR: The treatment variable does not have exactly two levels in this BY group; the group is not analysed.",
       "NOTE: Variable t has 3 levels in this BY group: 1, 2, 3."},
      {"five treatment levels", "t,x\n1,2\n2,3\n3,4\n4,5\n5,1\n", "class t; psmodel t = x;",
       "ERROR: The treatment variable does not have exactly two levels in this BY group; the group is not analysed.",
       "NOTE: Variable t has 5 levels in this BY group: 1, 2, 3, 4, 5."},
      {"fourteen treatment levels", "t,x\n1,2\n2,3\n3,4\n4,5\n5,1\n6,2\n7,3\n8,4\n9,5\n10,1\n11,2\n12,3\n13,4\n14,5\n",
       "class t; psmodel t = x;",
       "ERROR: The treatment variable does not have exactly two levels in this BY group; the group is not analysed.",
       "NOTE: Variable t has 14 levels in this BY group: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 4 more."},
      {"a TREATED= level that is none", "sex,x\nF,2\nM,3\nF,4\nM,1\n", "class sex; psmodel sex(treated='Male') = x;",
       "ERROR: Line 3, column 34: The TREATED= level Male is not a level of the treatment variable in this BY group; "
       "the group is not analysed.",
       "NOTE: Variable sex has 2 levels in this BY group: F, M."},
      {"one treatment level", "t,x\na,2\na,3\n", "class t; psmodel t = x;",
       "ERROR: The treatment variable does not have exactly two levels in this BY group; the group is not analysed.",
       "NOTE: Variable t has 1 levels in this BY group: a."},
      {"scores of 1 and above", "t,x,p\n1,2,0.5\n0,3,1\n1,4,1.2\n0,1,0.3\n1,3,0\n0,2,0.4\n1,5,0.6\n0,2,2\n",
       "class t; psdata treatvar=t(treated='1') ps=p;",
       "ERROR: The propensity score 1 is not below 1 - 1.11E-10; the BY group is not analysed.",
       "NOTE: Variable p of the PSDATA statement holds a score outside (1.11E-10, 1 - 1.11E-10) in 4 observations of "
       "this BY group, by observation number (value): 2 (1), 3 (1.2), 5 (0) and 1 more."},
      {"a score of 0", "t,x,p\n1,2,0.5\n0,3,0\n1,4,0.7\n0,1,0.3\n", "class t; psdata treatvar=t(treated='1') ps=p;",
       "ERROR: The propensity score 0 is not above 1.11E-10; the BY group is not analysed.",
       "NOTE: Variable p of the PSDATA statement holds a score outside (1.11E-10, 1 - 1.11E-10) in 1 observations of "
       "this BY group, by observation number (value): 2 (0)."},
      {"a caliper narrower than every pair", "t,x\n1,1\n0,2\n1,3\n0,4\n1,5\n0,6\n1,7\n0,8\n",
       "class t; psmodel t = x; match method=greedy(k=1) distance=ps caliper(mult=one)=0.000001;",
       "ERROR: No match set could be formed; this BY group has no matched sample.",
       "NOTE: The caliper allows a distance of at most 1e-06; the smallest distance between a treated unit in the "
       "support region and a control is 0.04498."},
      {"a missing semicolon", "t,x\n1,2\n0,3\n1,4\n0,1\n", "class t\n  psmodel t = x;",
       "ERROR: Line 4, column 3: variable psmodel is not in data set STUDY.OBS.",
       "NOTE: Line 4, column 3: psmodel begins a statement of the procedure (a semicolon may be missing before it)."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto run =
        zuv::test::run_zuv(std::string(kLib) + "proc quarnel data=study.obs;\n  " + c.statements + "\nrun;\n", {},
                           {{"data/obs.csv", c.data}});
    EXPECT_EQ(2, run.exit_status) << run.log;
    const size_t error = run.log.find(c.error);
    ASSERT_NE(std::string::npos, error) << run.log;
    const size_t next = run.log.find('\n', error) + 1;
    EXPECT_EQ(c.note, run.log.substr(next, c.note.size())) << run.log;
    EXPECT_EQ(run.stderr_text, run.log);
  }
}

size_t count_of(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A statement keyword read as a variable after any statement, whether the host's variable lists
// or the procedure's effect parser read it, gets the semicolon note; what the parser makes of
// the rest of that statement is not shown, nor counted, so the one mistake is one error. A later
// statement's own error is still shown.
TEST(DataErrors, AStatementKeywordReadAsAVariableIsTheStatementsOneError) {
  const std::string data = "t,x,g\n1,2,a\n0,3,a\n1,4,a\n0,1,a\n";
  struct Case {
    std::string what, statements, error, keyword;
    int line;     // of the keyword, at column 3
    int failure;  // the step's failure code: the parser's error count, or the effect parser's own
  } cases[] = {
      {"after CLASS", "class t\n  psmodel t(treated='1') = x;", "variable psmodel is not in data set STUDY.OBS.",
       "psmodel", 4, 1},
      {"after PSMODEL", "class t;\n  psmodel t(treated='1') = x\n  match method=greedy(k=1);",
       "Variable match not found.", "match", 5, 2000},
      {"after ID", "class t;\n  psmodel t(treated='1') = x;\n  id x\n  strata nstrata=2;",
       "variable strata is not in data set STUDY.OBS.", "strata", 6, 1},
      {"after BY", "class t;\n  by g\n  psmodel t(treated='1') = x;", "variable psmodel is not in data set STUDY.OBS.",
       "psmodel", 5, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto run =
        zuv::test::run_zuv(std::string(kLib) + "proc quarnel data=study.obs;\n  " + c.statements + "\nrun;\n", {},
                           {{"data/obs.csv", data}});
    EXPECT_EQ(2, run.exit_status) << run.log;
    const std::string place = "Line " + std::to_string(c.line) + ", column 3: ";
    const std::string error = "ERROR: " + place + c.error;
    const std::string note =
        "NOTE: " + place + c.keyword + " begins a statement of the procedure (a semicolon may be missing before it).\n";
    EXPECT_EQ(1u, count_of(run.log, error + "\n" + note)) << run.log;
    EXPECT_EQ(1u, count_of(run.log, "ERROR: Line ")) << "no cascade after it\n" << run.log;
    EXPECT_EQ(
        1u, count_of(run.log, "ERROR: The QUARNEL step 1 ended with failure code " + std::to_string(c.failure) + ".\n"))
        << run.log;
  }
  const auto later = zuv::test::run_zuv(std::string(kLib) +
                                            "proc quarnel data=study.obs;\n  class t\n  psmodel t(treated='1') = x;\n"
                                            "  match method=bogus;\nrun;\n",
                                        {}, {{"data/obs.csv", data}});
  EXPECT_EQ(1u, count_of(later.log, "begins a statement of the procedure")) << later.log;
  EXPECT_EQ(1u, count_of(later.log, "ERROR: Line 5, column 16: syntax error at \"bogus\"")) << later.log;
  EXPECT_EQ(1u, count_of(later.log, "ended with failure code 2.")) << later.log;
}

TEST(DataErrors, AVariableThatIsNoStatementKeywordHasNoSemicolonNote) {
  const auto run =
      zuv::test::run_zuv(std::string(kLib) + "proc quarnel data=study.obs;\n  class t zz;\n  psmodel t = x;\nrun;\n",
                         {}, {{"data/obs.csv", "t,x\n1,2\n0,3\n1,4\n0,1\n"}});
  EXPECT_TRUE(has(run.log, "variable zz is not in data set STUDY.OBS.")) << run.log;
  EXPECT_FALSE(has(run.log, "semicolon")) << run.log;
}

TEST(StatusFourClosingLine, AStepRaisedToStatusFourByANoteAloneSaysSoAndWhichNote) {
  // FULL asks for (KMAX + 1/KMAXTREATED)/2 = 2.25 controls per treated unit: level 0, the first,
  // is treated, so 14 in all for its 6 units, of the 4 controls there are. The number is
  // lowered with a note, which raises the status; the note naming the treated level does not.
  const auto run =
      zuv::test::run_zuv(std::string(kLib) +
                             "proc quarnel data=study.obs region=allobs;\n  class t;\n  psmodel t = x;\n"
                             "  match method=full(kmax=4 kmaxtreated=2) distance=ps caliper=.;\nrun;\n",
                         {}, {{"data/obs.csv", "t,x\n1,1\n0,2\n1,3\n0,4\n1,5\n0,6\n1,7\n0,8\n0,3\n0,6\n"}});
  ASSERT_TRUE(run.record.is_object()) << run.log;
  EXPECT_EQ(4, run.record["steps"][0]["status"]) << run.log;
  EXPECT_FALSE(has(run.log, "WARNING:")) << run.log;
  EXPECT_EQ(1, run.exit_status) << run.log;
  EXPECT_TRUE(has(run.log,
                  "NOTE: The QUARNEL step 1 ended with status 4, as after a warning, though no WARNING was written: "
                  "the note \"The number of controls to match, 14, is more than can be matched; it is lowered to 4.\" "
                  "above raised it. A run whose worst is status 4 ends with exit status 1."))
      << run.log;
}

TEST(StatusFourClosingLine, AStepWithItsWarningHasNoSuchLine) {
  const auto run =
      zuv::test::run_zuv(std::string(kLib) +
                             "proc quarnel data=study.obs;\n  class t;\n  psmodel t = x;\n"
                             "  match method=greedy(k=1) distance=ps caliper(mult=one)=0.05;\nrun;\n",
                         {}, {{"data/obs.csv", "t,x\n1,1\n0,2\n1,3\n0,4\n1,5\n0,6\n1,7\n0,8\n1,9\n1,10\n"}});
  EXPECT_EQ(1, run.exit_status) << run.log;
  EXPECT_TRUE(has(run.log, "WARNING:")) << run.log;
  EXPECT_FALSE(has(run.log, "ended with status 4")) << run.log;
}

}  // namespace

}  // namespace data_errors_test
