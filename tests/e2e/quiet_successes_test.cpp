// Runs that used to succeed without a word, or say too little or too much: an input without
// observations, messages of one BY group among several, observations left out for missing
// values, the clash of a default output name, and a statement whose repair makes up statement
// after statement.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_zuv.h"
#include "tests/support/text_files.h"

namespace {

using zuv::test::count_of;
using zuv::test::has;

TEST(QuietSuccesses, AnInputWithAHeaderAndNoRowsIsAWarning) {
  auto run = zuv::test::run_zuv(
      "libname study 'data';\nproc quarnel data=study.empty; class t; psmodel t = x; output out=work.res;\n",
      {"--no-graphics"}, {{"data/empty.csv", "t,x\n"}});
  // A warning without any error gives exit status 1 for the program and status 4 for the step, not
  // a failure.
  EXPECT_EQ(1, run.exit_status) << run.log;
  EXPECT_TRUE(has(run.log, "WARNING: Data set STUDY.EMPTY has no observations; there is nothing to analyse."))
      << run.log;
  ASSERT_TRUE(run.record.is_object());
  EXPECT_EQ(4, run.record["steps"][0]["status"]);
}

TEST(QuietSuccesses, TheMessagesOfABYGroupAreFollowedByANoteNamingIt) {
  // Group A has three levels of race, so its balance is not assessed (a warning); group B is
  // clean and gets no note.
  std::string rows = "g,treat,age,race\n";
  const char *races[] = {"black", "white", "hispan"};
  // The index modulo 3 gives group A all three races, while modulo 2 below leaves group B with
  // black and white only. Treatment alternates by row, and the remainder keeps ages within 20 to
  // 32 in A and 20 to 30 in B, so treated and control ages overlap.
  for (int i = 0; i < 24; ++i)
    rows += "A," + std::to_string(i % 2) + "," + std::to_string(20 + i * 7 % 13) + "," + races[i % 3] + "\n";
  for (int i = 0; i < 24; ++i)
    rows += "B," + std::to_string(i % 2) + "," + std::to_string(20 + i * 5 % 11) + "," + races[i % 2] + "\n";
  auto run = zuv::test::run_zuv(
      "libname study 'data';\nproc quarnel data=study.by; by g; class treat race; psmodel treat = age;"
      " assess var=(age race);\n",
      {"--no-graphics"}, {{"data/by.csv", rows}});
  const std::string warning =
      "WARNING: race does not have exactly two levels in this BY group; its balance is not assessed.\n";
  const std::string note = "NOTE: The messages above are about the BY group g=A.\n";
  // Both texts are joined into one search, so the note has to follow its warning directly, with no
  // other line between them.
  ASSERT_TRUE(has(run.log, warning + note)) << run.log;
  EXPECT_EQ(1, count_of(run.log, "NOTE: The messages above are about the BY group")) << run.log;
  ASSERT_TRUE(run.record.is_object());
  bool recorded = false;
  // The note must also reach the record, where it is found by its message number instead of its
  // wording.
  for (const auto &m : run.record["steps"][0]["messages"]) recorded = recorded || m["number"] == "bygroup";
  EXPECT_TRUE(recorded);
}

TEST(QuietSuccesses, ObservationsLeftOutForMissingValuesAreCountedInTheirBYGroup) {
  // Group A misses two ages and a treatment; group B misses nothing and gets no note.
  const char *ages[] = {"25", "31", "40", ".", "22", "35", "28", ".", "33", "27", "30", "24"};
  std::string rows = "g,treat,age\n";
  // Ages are missing at indexes 3 and 7 and the treatment at index 10. Observation numbers start
  // at 1, so the notes list 4 and 8 for age and 11 for treat. No row misses both, which makes 3
  // left out of 12. The data show two forms of a missing value: a dot for age and an empty field
  // for treat.
  for (int i = 0; i < 12; ++i) rows += "A," + (i == 10 ? std::string() : std::to_string(i % 2)) + "," + ages[i] + "\n";
  for (int i = 0; i < 12; ++i) rows += "B," + std::to_string(i % 2) + "," + std::to_string(20 + i * 5 % 11) + "\n";
  auto run = zuv::test::run_zuv(
      "libname study 'data';\nproc quarnel data=study.by; by g; class treat; psmodel treat(treated='1') = age;\n",
      {"--no-graphics"}, {{"data/by.csv", rows}});
  // Leaving observations out is reported in notes only, so the exit status stays 0.
  EXPECT_EQ(0, run.exit_status) << run.log;
  EXPECT_TRUE(has(run.log,
                  "NOTE: Observations not used in this BY group: 3 of the 12 read, each for a missing value of a "
                  "variable the analysis needs.\n"
                  "NOTE: Variable age is missing in 2 of them, by observation number: 4, 8.\n"
                  "NOTE: Variable treat is missing in 1 of them, by observation number: 11.\n"
                  "NOTE: The messages above are about the BY group g=A.\n"))
      << run.log;
  // A single count over the whole log shows that group B, which is complete, adds no such note.
  EXPECT_EQ(1, count_of(run.log, "Observations not used")) << run.log;
  EXPECT_EQ(1, count_of(run.log, "NOTE: The messages above are about the BY group")) << run.log;
}

TEST(QuietSuccesses, ADefaultOutputNameThatClashesNamesTheOutputStatement) {
  auto run = zuv::test::run_zuv(
      "libname study 'data';\nproc quarnel data=study.scored; class t; psmodel t = x;\n"
      "  output out=work.res;\nrun;\n",
      {"--no-graphics"}, {{"data/scored.csv", "t,x,_PS_\n1,2,0.5\n0,3,0.5\n1,4,0.5\n0,1,0.5\n1,2,0.5\n0,2,0.5\n"}});
  EXPECT_EQ(2, run.exit_status) << run.log;
  EXPECT_TRUE(has(run.log, "ERROR: Line 3, column 14: data set WORK.RES cannot have two variables named _PS_."))
      << run.log;
}

TEST(QuietSuccesses, StrayWordsAfterAStatementShowFiveErrorsAndCountTheRest) {
  std::string stray;
  // Each stray x counts as one error, so 200 of them give 5 errors shown and 195 summed up in the
  // note.
  for (int i = 0; i < 200; ++i) stray += " x";
  auto run = zuv::test::run_zuv(
      "libname study 'data';\nproc quarnel data=study.obs; class t; psmodel t = x;\n"
      "  assess var=(x) /" +
          stray + ";\nrun;\n",
      {"--no-graphics"}, {{"data/obs.csv", "t,x\n1,2\n0,3\n1,4\n0,1\n"}});
  EXPECT_EQ(2, run.exit_status) << run.log;
  EXPECT_EQ(5, count_of(run.log, "ERROR: Line 3, column ")) << run.log;
  EXPECT_TRUE(has(
      run.log,
      "NOTE: Line 3: 195 more errors of the statement that starts here are counted but not shown after its first 5."))
      << run.log;
  ASSERT_TRUE(run.record.is_object());
  // The limit applies to what is shown and not to what is counted: the step's failure still holds
  // all 200 errors.
  EXPECT_EQ(200, run.record["steps"][0]["failure"]);
}

}  // namespace
