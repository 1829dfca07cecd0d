// Data files as other tools write them: a missing number written as text (R's NA) makes its
// column character, and a note names the first such value and its line before any message
// about the variable's type; a header name that no statement could name (R's dotted names) is
// read as a valid one, with one note that names the columns and the rule; R's row names, a
// first column without a name, make the file unusable, and when they are R's default 1..n a
// note says where they came from.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_zuv.h"
#include "tests/support/test_host.h"
#include "tests/support/text_files.h"

namespace data_interchange_test {

namespace {

using zuv::test::count_of;

using zuv::test::has;

const char kLib[] = "libname study 'data';\n";

TEST(DataInterchange, TextInAColumnOfNumbersIsNamedWithItsLineBeforeTheTypeError) {
  // x holds NA on line 4 and numbers around it; g holds only text, which needs no note.
  const std::pair<std::string, std::string> data = {
      "data/obs.csv", "t,x,y,g\n1,2,5,a\n0,3,6,b\n1,NA,7,a\n0,1,8,b\n1,NA,6,a\n0,2,7,b\n"};
  struct Case {
    std::string what, step, error;
  } cases[] = {
      {"a continuous effect", "proc quarnel data=study.obs;\n  class t;\n  psmodel t = x y;\nrun;\n",
       "ERROR: Line 4, column 17: Variable x is character and cannot be used as a continuous effect."},
      {"an assessed covariate", "proc quarnel data=study.obs;\n  class t;\n  psmodel t = y;\n  assess var=(x);\nrun;\n",
       "ERROR: Line 5, column 15: Variable x of ASSESS VAR= is character; only numeric and CLASS variables can be "
       "assessed."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto run = zuv::test::run_zuv(kLib + c.step, {}, {data});
    ASSERT_NE(nullptr, run.folder);
    const std::string note = "NOTE: Line 2, column 19: variable x of data set STUDY.OBS is character: line 4 of " +
                             run.folder->path() + "/data/obs.csv holds 'NA', which is not a number.";
    EXPECT_EQ(2, run.exit_status) << run.log;
    EXPECT_EQ(1, count_of(run.log, note)) << run.log;
    EXPECT_TRUE(has(run.log, c.error)) << run.log;
    EXPECT_LT(run.log.find(note), run.log.find(c.error)) << run.log;
    EXPECT_FALSE(has(run.log, "variable g of")) << run.log;
  }
}

TEST(DataInterchange, AHeaderNameThatIsNoVariableNameIsReadAsOneWithOneNote) {
  const std::pair<std::string, std::string> data = {
      "data/obs.csv",
      "t,x,pooled.stratum,w.1\n1,2,1,0\n0,3,1,0\n1,4,2,1\n0,1,2,1\n1,3,1,0\n0,2,2,1\n1,1,1,0\n0,4,2,1\n"};
  auto run = zuv::test::run_zuv(kLib + std::string("proc quarnel data=study.obs;\n  class t;\n"
                                                   "  psmodel t(treated='1') = x pooled_stratum;\n"
                                                   "  output out=study.scored ps=ps;\nrun;\n"),
                                {}, {data});
  ASSERT_NE(nullptr, run.folder);
  EXPECT_EQ(0, run.exit_status) << run.log;
  const std::string note =
      "NOTE: Line 2, column 19: data set STUDY.OBS: a variable name is up to 32 letters, digits "
      "and underscores, not starting with a digit, so columns of " +
      run.folder->path() + "/data/obs.csv are read with other names: 'pooled.stratum' as " +
      "pooled_stratum, 'w.1' as w_1.";
  EXPECT_EQ(1, count_of(run.log, note)) << run.log;
  EXPECT_EQ(1, count_of(run.log, "a variable name is up to 32")) << run.log;
  // The output data set carries the columns under the names they were read with.
  const std::string scored = zuv::test::file_text(run.folder->path() + "/data/scored.csv");
  EXPECT_EQ(0u, scored.find("t,x,pooled_stratum,w_1,ps,_ATTWGT_\n1,2,1,0,")) << scored;
}

// The files R's write.csv wrote (tests/fixtures/data/make_r_rownames.R): its default row
// names 1..n, and those a subset keeps; files of ours whose empty-named first column holds
// something else.
TEST(DataInterchange, RowNamesOfWriteCsvAreNamedAsTheCauseOfTheEmptyColumnName) {
  struct Case {
    std::string what, csv;
    bool noted;
  } cases[] = {
      {"R's default row names", zuv::test::file_text(zuv::test::source_path("tests/fixtures/data/r_rownames.csv")),
       true},
      {"row names of a subset",
       zuv::test::file_text(zuv::test::source_path("tests/fixtures/data/r_rownames_subset.csv")), true},
      {"unquoted 1..n, Windows line ends", ",treat,x\r\n1,1,2\r\n2,0,3\r\n3,1,5\r\n", true},
      {"unquoted numbers of a subset", ",treat,x\n1,1,2\n3,0,3\n10,1,4\n", true},
      {"numbers that go down", ",treat,x\n1,1,2\n3,0,3\n2,1,4\n", false},
      {"a number twice", ",treat,x\n1,1,2\n1,0,3\n", false},
      {"from 0, as an index of pandas", ",treat,x\n0,1,2\n1,0,3\n", false},
      {"numbers that are not whole", ",treat,x\n1.5,1,2\n2.5,0,3\n", false},
      {"texts", ",treat,x\na,1,2\nb,0,3\n", false},
      {"no rows", ",treat,x\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.csv.empty());
    auto run = zuv::test::run_zuv(kLib + std::string("proc quarnel data=study.r;\n  class treat;\n"
                                                     "  psmodel treat(treated='1') = x;\nrun;\n"),
                                  {}, {{"data/r.csv", c.csv}});
    ASSERT_NE(nullptr, run.folder);
    EXPECT_EQ(2, run.exit_status) << run.log;
    const std::string error = "ERROR: Line 2, column 19: data set STUDY.R cannot be used: " + run.folder->path() +
                              "/data/r.csv, line 1: the name of column 1 is empty.";
    const std::string note = "NOTE: The first column of " + run.folder->path() +
                             "/data/r.csv has no name and holds increasing whole numbers: that is how R's write.csv "
                             "writes row names (1, 2, 3 and so on, or the numbers of the rows a subset kept). "
                             "write.csv(d, file, row.names = FALSE) leaves them out.";
    EXPECT_EQ(1, count_of(run.log, error)) << run.log;
    EXPECT_EQ(c.noted ? 1 : 0, count_of(run.log, note)) << run.log;
  }
}

}  // namespace

}  // namespace data_interchange_test
