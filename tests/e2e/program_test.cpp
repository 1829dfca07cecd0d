// Whole programs run through the zuv executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_zuv.h"
#include "tests/support/test_host.h"

namespace {

using zuv::test::run_zuv;

TEST(Programs, HelloRunsOneStepWithStatusZero) {
  auto run = zuv::test::run_zuv_file(zuv::test::source_path("examples/hello.zuv"));
  EXPECT_EQ(0, run.exit_status) << run.log;
  ASSERT_TRUE(run.record.is_object()) << run.log;
  ASSERT_EQ(1u, run.record["steps"].size());
  const auto &step = run.record["steps"][0];
  EXPECT_EQ(1, step["index"]);
  EXPECT_EQ("QUARNEL", step["proc"]);
  EXPECT_EQ(0, step["status"]);
  EXPECT_TRUE(step["failure"].is_null());
  // The example names its treated level, 1 of treat's 0 and 1.
  std::string treated;
  // If no DataInfo row carries the label, the string stays empty and the comparison below fails.
  // The value is dumped as JSON text, quotes included, so a number 1 would not pass for the string
  // "1".
  for (const auto &node : step["output"]) {
    if (node["name"] != "DataInfo") continue;
    for (const auto &row : node["rows"]) {
      if (row["label"] == "Treated Group") treated = row["value"].dump();
    }
  }
  EXPECT_EQ("\"1\"", treated) << step["output"].dump(2);
}

// Splits at every comma and knows nothing of quoted fields. Empty fields in the middle are kept,
// but one after a final comma is dropped: "a,,b," gives "a", "" and "b".
std::vector<std::string> split_csv(const std::string &line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  return out;
}

// The header line is kept as row 0, so data rows start at index 1. A file that cannot be opened
// gives no rows instead of an error, which callers notice by checking the size or the values.
std::vector<std::vector<std::string>> csv_rows(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) rows.push_back(split_csv(line));
  return rows;
}

TEST(Programs, TheLalondeExampleRunsToTheEnd) {
  auto run = zuv::test::run_example("lalonde.zuv");
  // Warnings are allowed here: exit status 1 and step status 4 are accepted beside 0. A failed
  // step or a message of severity ERROR is not.
  EXPECT_GE(run.exit_status, 0) << run.log;
  EXPECT_LE(run.exit_status, 1) << run.log;
  ASSERT_TRUE(run.record.is_object()) << run.log;
  ASSERT_EQ(1u, run.record["steps"].size());
  const auto &step = run.record["steps"][0];
  EXPECT_TRUE(step["failure"].is_null()) << step.dump(2);
  EXPECT_TRUE(step["status"] == 0 || step["status"] == 4) << step.dump(2);
  for (const auto &m : step["messages"]) EXPECT_NE("ERROR", m["severity"]) << m.dump();
  // The main output group of the one BY group, opened once and again for the assessment.
  int groups = 0;
  // The comparison yields a bool, which adds 1 for each output node that is a group named
  // Assessment.
  for (const auto &node : step["output"]) groups += node["kind"] == "group" && node["name"] == "Assessment";
  EXPECT_EQ(2, groups) << step["output"].dump(2);
  // The output data set, kept in the library under the output folder: the input variables,
  // then the scores, the match identifier and weight.
  EXPECT_NE(std::string::npos, run.log.find("NOTE: Data set RESULTS.MATCHED has 614 observations")) << run.log;
  std::ifstream in(run.out_dir + "/results/matched.csv");
  std::string header;
  std::getline(in, header);
  // The exact order matters beyond this check, because the loop below picks the columns by
  // position: counting from 0, _PS_ is field 13 and lps is field 14.
  EXPECT_EQ("id,treat,age,educ,race,married,nodegree,re74,re75,re78,black,hispan,white,_PS_,lps,mwgt,pair", header);
  // The scores of every observation against R's glm.
  const auto reference = csv_rows(zuv::test::source_path("tests/fixtures/scores/lalonde_scores.csv"));
  // One header and 614 observations, the same number the log reports for the output data set.
  ASSERT_EQ(615u, reference.size());
  // Starts at 1 to step over the reference's header, as the output's own header has already been
  // read from the stream. Rows are paired by position, so the output must keep the reference's
  // order. After 614 rows n is 615, which shows that neither file is longer.
  size_t n = 1;
  for (std::string line; std::getline(in, line); ++n) {
    ASSERT_LT(n, reference.size());
    const auto fields = split_csv(line);
    EXPECT_NEAR(std::stod(reference[n][2]), std::stod(fields[13]), 1e-7) << line;
    EXPECT_NEAR(std::stod(reference[n][3]), std::stod(fields[14]), 1e-6) << line;
  }
  EXPECT_EQ(615u, n);
  // DataInfo and PSInfo of the example's region, common support widened by 0.025 pooled
  // standard deviations of the logit.
  std::map<std::string, double> r;
  for (const auto &row : csv_rows(zuv::test::source_path("tests/fixtures/scores/lalonde_summary.csv"))) {
    if (row[0] != "name") r[row[0]] = std::stod(row[1]);
  }
  // These point into run.record, so the record must not be changed while they are in use. They
  // stay null if the table is missing, and the assertions stop the test before either is followed.
  const nlohmann::json *info = nullptr, *psinfo = nullptr;
  for (const auto &node : step["output"]) {
    if (node["name"] == "DataInfo") info = &node;
    if (node["name"] == "PSInfo") psinfo = &node;
  }
  ASSERT_NE(nullptr, info);
  ASSERT_NE(nullptr, psinfo);
  std::map<std::string, nlohmann::json> facts;
  for (const auto &row : (*info)["rows"]) facts[row["label"]] = row["value"];
  EXPECT_EQ("STUDY.LALONDE", facts["Input Data Set"]);
  EXPECT_EQ("Extended Common Support", facts["Support Region"]);
  EXPECT_NEAR(r["ex_lo"], facts["Lower PS Support"].get<double>(), 1e-8);
  EXPECT_NEAR(r["ex_hi"], facts["Upper PS Support"].get<double>(), 1e-8);
  // Counts are whole numbers that a double holds exactly, so they are compared for equality,
  // unlike the bounds above, which get a tolerance.
  EXPECT_EQ(r["ex_trt1"], facts["Support Region Obs (Treated)"].get<double>());
  EXPECT_EQ(r["ex_ctl1"], facts["Support Region Obs (Control)"].get<double>());
  const auto &rows = (*psinfo)["rows"];
  ASSERT_GE(rows.size(), 2u);
  // Each pair joins the prefix of the reference names to a row of PSInfo: row 0 is set against the
  // "all" figures and row 1 against the "ex" ones. Further rows are allowed but not checked.
  const std::pair<const char *, size_t> samples[] = {{"all", 0}, {"ex", 1}};
  for (const auto &[prefix, i] : samples) {
    const std::string p = prefix;
    // Obs, then TreatedFreq, TreatedWeight, Mean, StdDev, Min, Max, and the same for controls.
    EXPECT_EQ(r[p + "_trt1"], rows[i][1].get<double>()) << p;
    EXPECT_EQ(r[p + "_ctl1"], rows[i][7].get<double>()) << p;
    // The reference numbers its statistics 2 to 5 for mean, standard deviation, minimum and
    // maximum. The table has a weight column between frequency and mean, hence the offsets: k = 2
    // reads column 3 for treated and column 9 for controls, and k = 5 reads 6 and 12. Columns 2
    // and 8, the weights, are not compared.
    for (int k = 2; k <= 5; ++k) {
      EXPECT_NEAR(r[p + "_trt" + std::to_string(k)], rows[i][k + 1].get<double>(), 1e-8) << p << k;
      EXPECT_NEAR(r[p + "_ctl" + std::to_string(k)], rows[i][k + 7].get<double>(), 1e-8) << p << k;
    }
    // The mean difference comes straight after the controls' maximum in column 12.
    EXPECT_NEAR(r[p + "_mdiff"], rows[i][13].get<double>(), 1e-8) << p;
  }
}

// The three steps end in three ways: the first at the next PROC, the second at QUIT and the third
// at the end of the text. A count of 3 shows that none was lost or merged, and that the comments
// and global statements before them made no step.
TEST(Programs, GlobalStatementsAndStepBoundaries) {
  auto run = run_zuv(
      "* a comment statement; /* and a block comment; */\n"
      "libname study 'data';\n"
      "options nothreads cpucount = 3 validvarname=any;\n"
      "%let name = some value ;\n"
      "proc quarnel data=study.obs; class t; psmodel t = x;\n"
      "proc quarnel data=study.obs; class t; psmodel t = x; quit;\n"
      "proc quarnel data=study.obs; class t; psmodel t = x;\n",
      {}, {{"data/obs.csv", "t,x\n1,2\n0,3\n1,4\n0,6\n"}});
  EXPECT_EQ(0, run.exit_status) << run.log;
  EXPECT_EQ(3u, run.record["steps"].size());
  EXPECT_NE(std::string::npos, run.log.find("Library STUDY is the folder"));
}

TEST(Programs, ProgramErrorsGiveExitStatusTwo) {
  struct Case {
    const char *program;
    const char *expected;
  } cases[] = {
      {"libname bad 'no/such/folder';\n", "does not exist"},
      {"options colour=red;\n", "option COLOUR is not known"},
      {"%let = 3;\n", "%LET needs a name"},
      // %LET only sets a switch: a value is never put in the program's text.
      {"%let seed = 1234;\nproc quarnel; match method=greedy(order=random(seed=&seed)); run;\n",
       "ERROR: Line 2, column 53: the character & cannot be used in a statement."},
      {"proc means; run;\n", "procedure MEANS is not known"},
      {"data x; run;\n", "the DATA statement is not valid here"},
      {"proc quarnel; /* never closed\n", "not ended with */"},
      {"libname a 'x;\n", "not closed"},
  };
  for (const Case &c : cases) {
    auto run = run_zuv(c.program);
    EXPECT_EQ(2, run.exit_status) << c.program;
    EXPECT_NE(std::string::npos, run.log.find(c.expected)) << c.program << "\n" << run.log;
  }
}

TEST(Programs, AModuleThatIsNoModuleIsRefused) {
  // The program itself has nothing wrong in its syntax, so the exit status comes from the module
  // being refused. The reason goes to the log, while the option errors in the next test are looked
  // for on standard error.
  auto run = run_zuv("proc quarnel; run;\n", {"--module", QUARNEL_ZUV_PATH});
  EXPECT_EQ(2, run.exit_status);
  EXPECT_NE(std::string::npos, run.log.find("The procedure module cannot be used")) << run.log;
}

TEST(Programs, AnOptionWithoutItsValueNamesWhatItNeeds) {
  struct Case {
    std::vector<std::string> args;  // before the program's path, which zuv takes last
    const char *message;
  } cases[] = {
      {{"--lib"}, "zuv: --lib needs NAME=DIR"},  // the program's path has no "="
      {{"--let", "=3"}, "zuv: --let needs NAME=VALUE"},
      {{"--option", "x"}, "zuv: --option needs NAME=VALUE"},
      {{"--colour"}, "zuv: unknown option --colour"},
  };
  for (const Case &c : cases) {
    auto run = run_zuv("proc quarnel; run;\n", c.args);
    EXPECT_EQ(2, run.exit_status) << c.message;
    // Position 0 is required, not just presence: the message must be the first thing on standard
    // error, ahead of the usage text.
    EXPECT_EQ(0u, run.stderr_text.find(c.message)) << run.stderr_text;
    EXPECT_NE(std::string::npos, run.stderr_text.find("usage: zuv")) << run.stderr_text;
    EXPECT_TRUE(run.record.is_null()) << c.message;  // nothing ran
  }
}

TEST(Programs, ARunsFolderGoesWithTheRun) {
  // Declared outside the block because the path is needed after the run object has gone. The file
  // is checked inside the block, so that its absence later means removal and not that it was never
  // written.
  std::string folder;
  {
    auto run = run_zuv("proc quarnel; run;\n");
    ASSERT_NE(nullptr, run.folder);
    folder = run.folder->path();
    ASSERT_TRUE(std::filesystem::exists(folder + "/out/output.json"));
  }
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
