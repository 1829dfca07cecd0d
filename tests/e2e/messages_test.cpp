// Messages about the program: each names the line and column of what it is about, one mistake
// gives one message (a long run of errors in one statement is cut to its first few), and a step
// without its input data set says so and ends with 1008.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_zuv.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

int count_of(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const char kLib[] = "libname study 'data';\n";
const std::pair<std::string, std::string> kData = {"data/obs.csv", "t,x,y\n1,2,5\n0,3,6\n1,4,7\n0,1,8\n"};

std::string repeated(const std::string &word, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += " " + word;
  return out;
}

TEST(Messages, EachNamesTheLineAndColumnOfItsToken) {
  struct Case {
    std::string what, step;  // the step, after the LIBNAME line
    std::string message;     // the ERROR, with its place
    int line;                // in output.json
    int failure;
  } cases[] = {
      {"effect variable", "proc quarnel data=study.obs;\n  class t;\n  psmodel t = x zz;\n",
       "ERROR: Line 4, column 17: Variable zz not found.", 4, 2000},
      {"no input data set", "proc quarnel;\n  class t;\n  psmodel t = x;\n",
       "ERROR: Line 2, column 6: the step has no input data set: no data set has been created in this session.", 2, 1008},
      {"missing data set", "proc quarnel data=study.none;\n  class t;\n  psmodel t = x;\n",
       "ERROR: Line 2, column 19: data set STUDY.NONE cannot be used: data set STUDY.NONE does not exist", 2, 1008},
      {"bad data set name", "proc quarnel data='../x';\n  class t;\n  psmodel t = x;\n",
       "ERROR: Line 2, column 19: '../x' is not a valid data set name", 2, 1008},
      {"output name clash", "proc quarnel data=study.obs;\n  class t;\n  psmodel t = x;\n  output out=work.o ps=y;\n",
       "ERROR: Line 5, column 24: data set WORK.O cannot have two variables named y.", 5, 1020},
      {"number beyond range", "proc quarnel data=study.obs;\n  class t;\n  psmodel t = x;\n  match caliper=1e999;\n",
       "ERROR: Line 5, column 17: the number 1e999 is beyond the range of numbers.", 5, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto run = zuv::test::run_zuv(kLib + c.step, {}, {kData});
    EXPECT_EQ(2, run.exit_status) << run.log;
    EXPECT_TRUE(has(run.log, c.message)) << run.log;
    EXPECT_FALSE(has(run.log, "Line 0")) << run.log;
    ASSERT_TRUE(run.record.is_object()) << run.stderr_text;
    const auto &step = run.record["steps"][0];
    EXPECT_EQ(c.failure, step["failure"]) << step["messages"].dump(2);
    bool located = false;
    for (const auto &m : step["messages"]) {
      const std::string text = m["severity"].get<std::string>() + ": " + m["text"].get<std::string>();
      located = located || (has(text, c.message) && m["line"] == c.line);
    }
    EXPECT_TRUE(located) << step["messages"].dump(2);
  }
}

TEST(Messages, OneStatementGivesAFewErrorsHoweverManyItsMistakes) {
  struct Case {
    std::string what, words;
    std::string first;  // the first ERROR
  } cases[] = {
      {"stray characters", repeated("`", 200), "ERROR: Line 2, column 57: the character ` cannot be used in a statement."},
      {"long names", repeated(std::string(40, 'n'), 200), "ERROR: Line 2, column 57: the name nnnn"},
      {"unknown variables", repeated("zz", 200), "ERROR: Line 2, column 57: variable zz is not in data set STUDY.OBS."},
      {"bad suffixes", repeated("'a'x", 200), "ERROR: Line 2, column 57: 'a'x: a quoted text can be followed only by"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto run = zuv::test::run_zuv(std::string(kLib) + "proc quarnel data=study.obs; class t; psmodel t = x; id" + c.words +
                                      ";\nproc quarnel data=study.obs; class t; psmodel t = x; id `;\n",
                                  {}, {kData});
    EXPECT_EQ(2, run.exit_status);
    EXPECT_TRUE(has(run.log, c.first)) << run.log;
    // Five errors of the first step, one of the second, and a failure line for each.
    EXPECT_EQ(5 + 1 + 2, count_of(run.log, "ERROR: ")) << run.log;
    EXPECT_TRUE(has(run.log, "NOTE: Line 2: 195 more errors of the statement that starts here are counted but not shown "
                             "after its first 5.")) << run.log;
    ASSERT_TRUE(run.record.is_object());
    EXPECT_EQ(200, run.record["steps"][0]["failure"]);
    EXPECT_EQ(1, run.record["steps"][1]["failure"]);
    EXPECT_LT(run.record.dump().size(), 20000u);
  }
}

TEST(Messages, ALongTextIsCutInItsMessageWithItsLength) {
  const std::string name(5000, 'q');
  const std::string cut = std::string(64, 'q') + "... (5000 characters)";
  struct Case {
    std::string what, step, message;
  } cases[] = {
      {"a name in a statement", "proc quarnel data=study.obs; class t; psmodel t = x; id " + name + ";\n",
       "ERROR: Line 2, column 57: the name " + cut + " is longer than 32 characters."},
      {"a name in a CSV header", "proc quarnel data=study.wide; class t; psmodel t = x;\n",
       "wide.csv, line 1: '" + cut + "' is not a valid variable name"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto run = zuv::test::run_zuv(kLib + c.step, {}, {kData, {"data/wide.csv", "t," + name + "\n1,2\n"}});
    EXPECT_EQ(2, run.exit_status);
    EXPECT_TRUE(has(run.log, c.message)) << run.log;
    EXPECT_FALSE(has(run.log, std::string(65, 'q'))) << run.log.size();
  }
}

}  // namespace
