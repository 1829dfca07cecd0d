// Messages about the program: each names the line and column of what it is about, one mistake
// gives one message (a long run of errors in one statement is cut to its first few), and a step
// without its input data set says so and ends with 1008.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_zuv.h"
#include "tests/support/text_files.h"

namespace messages_test {

namespace {

using zuv::test::count_of;

using zuv::test::has;

const char kLib[] = "libname study 'data';\n";
// A path and the text of the file there. With the library on the data folder, the programs read
// this one as study.obs.
const std::pair<std::string, std::string> kData = {"data/obs.csv", "t,x,y\n1,2,5\n0,3,6\n1,4,7\n0,1,8\n"};

// Each copy has a space before it, so the result can follow a keyword directly: repeated("zz", 2)
// gives " zz zz". An n of zero gives an empty string.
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
       "ERROR: Line 4, column 3: There is no input data set: name one with DATA= or PSDATA= in the PROC QUARNEL "
       "statement.",
       4, 1008},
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
    // The record keeps severity and text apart, so they are joined again to compare with the line
    // expected in the log. Text and line number must match in the same message; a match of the
    // text in one and of the line in another does not count.
    bool located = false;
    for (const auto &m : step["messages"]) {
      const std::string text = m["severity"].get<std::string>() + ": " + m["text"].get<std::string>();
      located = located || (has(text, c.message) && m["line"] == c.line);
    }
    EXPECT_TRUE(located) << step["messages"].dump(2);
  }
}

// A program whose "^" marks the token a message is about: the program without the mark, and
// the line and column the mark stood at.
struct Marked {
  // A line of 0 means that the text had no mark, since real lines start at 1.
  std::string program;
  int line = 0, column = 0;
};

Marked marked(const std::string &text) {
  Marked m;
  int line = 1, column = 1;
  for (char ch : text) {
    if (ch == '^') {
      m.line = line;
      m.column = column;
      continue;
    }
    m.program += ch;
    if (ch == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return m;
}

// Twenty rows, with t alternating between 0 and 1, so ten in each group. The cases depend on the
// kinds of column: c holds text, x takes six different values, and ps is there to be named in
// CLASS. A change to the columns or their values can change which check a case reaches.
const std::pair<std::string, std::string> kCovariates = {
    "data/cov.csv",
    "t,x,y,g,c,ps\n0,0,0,0,a,0\n1,8,3,0,a,0.05\n0,4,6,1,a,0.1\n1,2,9,1,a,0.15\n0,8,1,0,b,0.2\n"
    "1,6,4,0,b,0.25\n0,2,7,1,b,0.3\n1,10,10,1,b,0.35\n0,6,2,0,a,0.4\n1,4,5,0,a,0.45\n0,0,8,1,a,0.5\n"
    "1,8,0,1,a,0.55\n0,4,3,0,b,0.6\n1,2,6,0,b,0.65\n0,8,9,1,b,0.7\n1,6,1,1,b,0.75\n0,2,4,0,a,0.8\n"
    "1,10,7,0,a,0.85\n0,6,10,1,a,0.9\n1,4,2,1,a,0.95\n"};

// The procedure's checks after the parse (option values, ratios, variables of CLASS, PSMODEL,
// EXACT=, STAT=MAH, ASSESS and plots, repeated statements, OUTPUT options) name the token
// they are about, wherever it stands in its statement.
TEST(Messages, ChecksAfterTheParseNameTheirToken) {
  struct Case {
    std::string what, step;  // the rest of the step after "DATA=", "^" before the token
    std::string message;     // without its severity and place
    bool error;              // else a warning, and the step goes on
    int ended;               // the step's failure code, or its status when it did not fail
  } cases[] = {
      {"a caliper that is not positive", ";\n  class t g;\n  psmodel t = x g;\n  match caliper=^-1;\n",
       "CALIPER=-1 is not valid: the caliper must be positive, or . for no caliper.", true, 3000},
      {"an option on the second line of its statement",
       ";\n  class t g;\n  psmodel t = x g;\n  match method=greedy(k=1)\n        caliper=^0;\n",
       "CALIPER=0 is not valid: the caliper must be positive, or . for no caliper.", true, 3000},
      {"a count too large", ";\n  class t g;\n  psmodel t = x;\n  match method=greedy(k=^5000000);\n",
       "K=5000000 is too large: the value can be at most 1000000.", true, 3000},
      {"a ratio method without KMAX=", ";\n  class t g;\n  psmodel t = x;\n  match method=^varratio(kmin=1);\n",
       "KMAX= is required with METHOD=VARRATIO and METHOD=FULL.", true, 3000},
      {"a seed too large",
       ";\n  class t g;\n  psmodel t = x;\n  match method=greedy(order=random(seed=^3000000000));\n",
       "SEED= must be less than 2147483647.", true, 3000},
      {"PSMAX= not above PSMIN=", " region=allobs(psmin=0.5\n  psmax=^0.4);\n  class t g;\n  psmodel t = x;\n",
       "PSMAX= must be larger than PSMIN=.", true, 3000},
      {"a treatment variable not in CLASS", ";\n  class g;\n  psmodel ^t = x g;\n",
       "The treatment variable must be listed in the CLASS statement.", true, 3000},
      {"a CLASS variable named PS", ";\n  class t g ^ps;\n  psmodel t = x;\n",
       "A CLASS variable cannot be named PS or LPS.", true, 3000},
      {"an EXACT= variable not in CLASS", ";\n  class t g;\n  psmodel t = x g;\n  match exact=(g ^x);\n",
       "Variable x cannot be used in EXACT=: EXACT= takes only CLASS variables, and STAT=MAH only numeric "
       "variables that are not CLASS variables.",
       true, 3000},
      {"a STAT=MAH variable in CLASS", ";\n  class t g;\n  psmodel t = x g;\n  match stat=mah(var=(x\n    ^g));\n",
       "Variable g cannot be used in STAT=MAH: EXACT= takes only CLASS variables, and STAT=MAH only numeric "
       "variables that are not CLASS variables.",
       true, 1008},
      {"a character ASSESS variable", ";\n  class t g;\n  psmodel t = x g;\n  assess var=(x ^c);\n",
       "Variable c of ASSESS VAR= is character; only numeric and CLASS variables can be assessed.", true, 3000},
      {"a TREATED= level that the data do not have", ";\n  class t g;\n  psmodel t(treated=^'7') = x;\n",
       "The TREATED= level 7 is not a level of the treatment variable in this BY group; the group is not analysed.",
       true, 112},
      {"a second PSMODEL statement", ";\n  class t g;\n  psmodel t = x;\n  ^psmodel t = g;\n",
       "Only one PSMODEL statement is allowed.", true, 3000},
      {"FREQ with MATCH", ";\n  class t g;\n  psmodel t = x;\n  ^freq y;\n  match;\n",
       "A FREQ statement cannot be used together with a MATCH statement.", true, 3000},
      {"a weight that needs MATCH", ";\n  class t g;\n  psmodel t = x g;\n  assess var=(x) / weight=^matchwgt;\n",
       "ASSESS WEIGHT=MATCHWGT needs a MATCH statement; it is ignored.", false, 4},
      {"an OUTPUT variable that needs MATCH", ";\n  class t g;\n  psmodel t = x g;\n  output out=work.o ^matchid=m;\n",
       "MATCHID= applies only with a MATCH statement; it is ignored.", false, 4},
      {"a plot variable not displayed",
       ";\n  class t g;\n  psmodel t = x;\n  assess var=(x) / plots=box(display=(^y));\n",
       "y is not displayed, so BOXPLOT cannot show it; the y panel is left out.", false, 4},
      {"PSWEIGHT with STRATA", ";\n  class t g;\n  psmodel t = x;\n  strata;\n  ^psweight;\n",
       "A PSWEIGHT statement cannot be used together with MATCH or STRATA; it is ignored.", false, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const Marked m = marked(std::string(kLib) + "proc quarnel data=study.cov " + c.step);
    ASSERT_GT(m.line, 0);
    const std::string place = "Line " + std::to_string(m.line) + ", column " + std::to_string(m.column) + ": ";
    const std::string severity = c.error ? "ERROR" : "WARNING";
    auto run = zuv::test::run_zuv(m.program, {}, {kCovariates});
    // A step that fails ends the run with exit status 2; one that goes on with a warning ends it
    // with 1.
    EXPECT_EQ(c.error ? 2 : 1, run.exit_status) << run.log;
    EXPECT_TRUE(has(run.log, severity + ": " + place + c.message)) << place << "\n" << run.log;
    ASSERT_TRUE(run.record.is_object()) << run.stderr_text;
    const auto &step = run.record["steps"][0];
    // failure is null in the record when the step went on, and then its status is compared
    // instead. That is why the warning cases expect 4 and the error cases a failure code.
    EXPECT_EQ(c.ended, step["failure"].is_null() ? step["status"] : step["failure"]) << step.dump(2);
    int found = 0;
    for (const auto &msg : step["messages"]) {
      // The text in the record starts with the place but has no severity, so this compares the
      // whole text and not a part of it. Counting the matches, instead of stopping at the first,
      // also catches a message that is given twice.
      if (msg["text"] != place + c.message) continue;
      ++found;
      EXPECT_EQ(severity, msg["severity"]);
      EXPECT_EQ(m.line, msg["line"]);
    }
    EXPECT_EQ(1, found) << step["messages"].dump(2);
  }
}

// A message about the step as a whole, or about the data of a BY group, has no place, also
// right after a message that had one.
// Without an input data set the step says so first, not that each model variable is unknown.
TEST(Messages, AStepWithoutInputDataSaysSoBeforeAnyVariableIsLookedUp) {
  // There is no LIBNAME statement and no data file here, so none of the model variables could be
  // found if the step looked them up.
  auto run = zuv::test::run_zuv("proc quarnel;\n  class t race;\n  psmodel t = age educ race married;\nrun;\n", {}, {});
  EXPECT_EQ(2, run.exit_status) << run.log;
  EXPECT_FALSE(has(run.log, "not found")) << run.log;
  ASSERT_TRUE(run.record.is_object()) << run.stderr_text;
  const auto &step = run.record["steps"][0];
  EXPECT_EQ(1008, step["failure"]);
  EXPECT_EQ("ERROR", step["severity"]);
  // The next lines read the first message, so an empty list has to stop the test here.
  ASSERT_FALSE(step["messages"].empty());
  // The order matters: the message about the missing input must be the very first of the step. It
  // is recognised by its catalog and number, so a change of wording does not break this test.
  EXPECT_EQ(1049, step["messages"][0]["catalog"]) << step["messages"].dump(2);
  EXPECT_EQ(160, step["messages"][0]["number"]) << step["messages"].dump(2);
}

TEST(Messages, APlaceEndsWithItsMessage) {
  struct Case {
    std::string what, step;
    std::string placed;    // the text of an earlier message with a place ("" for none)
    std::string unplaced;  // the text after it
  } cases[] = {
      {"no model", "class t g;\n", "", "ERROR: A PSMODEL statement or a PSDATA statement is required."},
      {"the data of a BY group after a check", "class t x;\n psmodel t = x;\n assess var=(t x);\n",
       "WARNING: Line 5, column 14: The treatment variable t is not displayed as a covariate.",
       "WARNING: x does not have exactly two levels in this BY group; its balance is not assessed."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto run = zuv::test::run_zuv(std::string(kLib) + "proc quarnel data=study.cov;\n " + c.step, {}, {kCovariates});
    // Without an earlier message the position is 0, which passes the check for npos and lets the
    // comparison below work for both cases.
    const size_t placed = c.placed.empty() ? 0 : run.log.find(c.placed);
    ASSERT_NE(std::string::npos, placed) << run.log;
    const size_t unplaced = run.log.find(c.unplaced);
    ASSERT_NE(std::string::npos, unplaced) << run.log;
    EXPECT_LT(placed, unplaced);
    ASSERT_TRUE(run.record.is_object());
    for (const auto &msg : run.record["steps"][0]["messages"]) {
      // The search runs the other way round here: the expected text has the severity in front, so
      // the text from the record is looked for inside it.
      if (c.unplaced.find(msg["text"].get<std::string>()) != std::string::npos) {
        EXPECT_TRUE(msg["line"].is_null()) << msg.dump();
      }
    }
  }
}

// The ID statement gets 200 mistakes, of which five are shown and 195 are summed up in a note. The
// text up to "id" is 55 characters long and a space follows, so the first mistake is at column 57
// in all four cases.
TEST(Messages, OneStatementGivesAFewErrorsHoweverManyItsMistakes) {
  struct Case {
    std::string what, words;
    std::string first;  // the first ERROR
  } cases[] = {
      {"stray characters", repeated("`", 200),
       "ERROR: Line 2, column 57: the character ` cannot be used in a statement."},
      {"long names", repeated(std::string(40, 'n'), 200), "ERROR: Line 2, column 57: the name nnnn"},
      {"unknown variables", repeated("zz", 200), "ERROR: Line 2, column 57: variable zz is not in data set STUDY.OBS."},
      {"bad suffixes", repeated("'a'x", 200), "ERROR: Line 2, column 57: 'a'x: a quoted text can be followed only by"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The second step has one mistake of its own, which must still be shown: the limit starts
    // afresh and does not silence later statements.
    auto run = zuv::test::run_zuv(std::string(kLib) + "proc quarnel data=study.obs; class t; psmodel t = x; id" +
                                      c.words + ";\nproc quarnel data=study.obs; class t; psmodel t = x; id `;\n",
                                  {}, {kData});
    EXPECT_EQ(2, run.exit_status);
    EXPECT_TRUE(has(run.log, c.first)) << run.log;
    // Five errors of the first step, one of the second, and a failure line for each.
    EXPECT_EQ(5 + 1 + 2, count_of(run.log, "ERROR: ")) << run.log;
    EXPECT_TRUE(has(run.log,
                    "NOTE: Line 2: 195 more errors of the statement that starts here are counted but not shown "
                    "after its first 5."))
        << run.log;
    ASSERT_TRUE(run.record.is_object());
    // The failure code here is the number of errors, including those not shown: 200 for the first
    // step and 1 for the second.
    EXPECT_EQ(200, run.record["steps"][0]["failure"]);
    EXPECT_EQ(1, run.record["steps"][1]["failure"]);
    // The record has to stay small as well, so the errors left out of the log cannot all be stored
    // in it.
    EXPECT_LT(run.record.dump().size(), 20000u);
  }
}

// The name is cut to its first 64 characters, followed by its full length. That is a different
// limit from the 32 characters a name may have, which is why the second case shows 64 characters
// of the old name and 32 of the new one.
TEST(Messages, ALongTextIsCutInItsMessageWithItsLength) {
  const std::string name(5000, 'q');
  const std::string cut = std::string(64, 'q') + "... (5000 characters)";
  struct Case {
    std::string what, step, message;
  } cases[] = {
      {"a name in a statement", "proc quarnel data=study.obs; class t; psmodel t = x; id " + name + ";\n",
       "ERROR: Line 2, column 57: the name " + cut + " is longer than 32 characters."},
      {"a name in a CSV header, read as its first 32 characters",
       "proc quarnel data=study.wide; class t; psmodel t = x;\n",
       "wide.csv are read with other names: '" + cut + "' as " + std::string(32, 'q') + "."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are there in both cases, and the step's DATA= option decides which is read. The
    // second case also ends with status 2, because wide.csv has no column x for the model.
    auto run = zuv::test::run_zuv(kLib + c.step, {}, {kData, {"data/wide.csv", "t," + name + "\n1,2\n"}});
    EXPECT_EQ(2, run.exit_status);
    EXPECT_TRUE(has(run.log, c.message)) << run.log;
    // One character more than the cut allows must not appear anywhere in the log, whichever
    // message might quote the name. On failure just the size of the log is printed, as the log
    // itself could be very long.
    EXPECT_FALSE(has(run.log, std::string(65, 'q'))) << run.log.size();
  }
}

}  // namespace

}  // namespace messages_test
