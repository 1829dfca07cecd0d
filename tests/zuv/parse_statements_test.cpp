// Statement text run through the module's grammar, its statement check and effect parser and
// the host parser, against a small data set, down to the content of the statement nodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frame/options.h"
#include "frame/parsectl.h"
#include "tests/support/test_host.h"
#include "zuv/data/data_state.h"
#include "zuv/parse/dump.h"

namespace {

// The fixture obs.csv: id treat x1 x2 x3 x4 x5 age grp city w score lscore (treat, grp and
// city are character).
const char kProc[] = "proc quarnel data=study.obs;\n";

// Carries the results of one parsed step from the fixture to the assertions. The dump and the
// error count are taken while the step runs, the message text and the failure value after it, and
// none of them points back into the step's nodes. The tables below feed text through parse() and
// compare these four values with what each row expects.
struct Parsed {
  std::string dump;      // the nodes, as --dump-statements lists them
  std::string messages;  // "SEVERITY: text" lines
  int errors = 0;        // the control block's error count
  // Has no value unless the step recorded a failure. Comparing it with an int needs both a value
  // and equality, so the refusal test cannot pass on an empty one.
  std::optional<int32_t> failure;
};

// Each test gets a new object of this class, and with it a new host. Inside one test the steps run
// one after another on that host and share its libraries.
class StatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture data set behind STUDY.OBS. Its variable order and types decide what ranges and
    // typed lists expand to in the expected lines.
    host_.session().set_library("STUDY", zuv::test::source_path("tests/fixtures/parse"));
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests within one process use the same path one after the other.
    work_ = std::filesystem::temp_directory_path() / ("parse-work-" + std::to_string(::getpid()));
    // Must come before WORK is set to the path. It is no error if the folder is there already.
    std::filesystem::create_directories(work_);
    host_.session().set_library("WORK", work_.string());
  }
  // Removes the folder with its content after each test, so the next test in this process, which
  // uses the same path, starts with an empty one.
  void TearDown() override { std::filesystem::remove_all(work_); }

  // Parses a step the way option processing does, and lists its nodes before the step ends.
  Parsed parse(const std::string &text, const std::function<void(zparsectl *)> &inspect = {}) {
    Parsed p;
    // The lambda writes into p by reference while the step runs. Control block and nodes are used
    // only in there; what the tests need later is copied out.
    zuv::Step &step = host_.run(
        [&] {
          zparseinit();
          zparsectl *ctl = qrn_parse_statements();
          p.dump = zuv::parse::dump_statements(ctl);
          p.errors = ctl->errors;
          // Called after the dump and the count are taken, so an inspector sees the finished nodes
          // and cannot affect either value. Without an inspector the function object is empty and
          // is skipped.
          if (inspect) inspect(ctl);
        },
        text);
    p.messages = host_.messages();
    p.failure = step.failure();
    return p;
  }

  zuv::test::TestHost host_;
  std::filesystem::path work_;
};

// Pairs a piece of step text with the dump parts it must lead to. ProcOptions fills the text with
// a complete step; the other tables leave out the PROC statement, which the loop puts in front.
struct Case {
  const char *statements;          // after PROC QUARNEL DATA=STUDY.OBS;
  // Each entry is a substring of the dump with its indent and line break. As a flag line is
  // matched up to its end, a flag too many or too few fails the row. Slots that a row does not
  // name are not checked.
  std::vector<const char *> lines; // lines the dump must hold
};

// Every statement and option of the language, each with the flags and slots it sets.
TEST_F(StatementTest, EveryStatementFillsItsFlagsAndSlots) {
  // Numbers stand for flags and slots. 37 comes with DATA=, as the row without statements shows,
  // and so appears in the main node's flag lines. A value may be split by kind: in
  // cloud(display=(lps age)) the keyword lps becomes flag 68 and the variable age goes to slot 63.
  // Aliases meet in one number: MATCHATTWGT= and MATCHWGT= of OUTPUT both fill slot 45. The order
  // choices of GREEDY are held as numbers too: ascending 1, descending 2, random 4.
  const Case cases[] = {
      {"", {"node QUARNEL (line 1)\n  flags 37\n  slot 6: data set STUDY.OBS\n"}},
      {"assess ps lps allcov var=(x1-x3 age) / weight=atewgt(stabilize=yes) stratumweight=treated"
       " stdbinvar=no stddev=treated(allobs=no) varinfo nlargestwgt=3 nmatchmost=4;",
       {"  flags 5 6 9 15 17 37 43 44 45 46 56 82\n", "  slot 10: number 3\n", "  slot 26: number 4\n",
        "  slot 39: variables x1 x2 x3 age\n"}},
      {"assess / plots(only)=(box(display=(ps)) cdf);", {"  flags 7 15 18 37 55 65 70\n"}},
      {"assess / plot(orient=vertical nodetail)=(stddiff(ref=0.25) bar(display=(grp treat) type=freq)"
       " cloud(display=(lps age)) wgtcloud(ref=2) cdfplot(display=all) boxplot);",
       {"  flags 7 8 15 18 25 37 40 48 63 64 68 70 73\n", "  slot 53: number 0.25\n", "  slot 54: number 2\n",
        "  slot 62: variables grp treat\n", "  slot 63: variables age\n"}},
      {"assess / plots=(stddiffplot barchart() cloudplot(display=(x1)) wgtcloudplot cdf(display=(ps lps x2)));",
       {"  flags 7 15 25 37 48 63 70 71 72 73\n", "  slot 63: variables x1\n", "  slot 64: variables x2\n"}},
      {"assess / weight=attwgt stratumwgt=total stddiffdiv=pooled plots=all;", {"  flags 7 15 37 49 57 81\n"}},
      {"assess / weight=matchattwgt plots=none;", {"  flags 7 15 37 50 58\n"}},
      {"assess / weight=matchatewgt;", {"  flags 15 37 47\n"}},
      {"assess / weight=none stdbinvar=yes;", {"  flags 15 37 59\n"}},
      {"by descending grp x1-x2 notsorted;", {"  slot 0: variables grp x1 x2\n"}},
      {"class grp treat;", {"  slot 2: variables grp treat\n"}},
      {"classes grp treat;", {"  slot 2: variables grp treat\n"}},
      {"freq w;", {"  slot 3: variables w\n"}},
      {"id id city;", {"  slot 7: variables id city\n"}},
      {"match method=greedy(k=2 order=ascending) stat=lps caliper(stat=ps mult=one)=0.2 weight=atewgt"
       " nmatchmost=3;",
       {"  flags 10 27 28 29 31 37 74\n", "  slot 31: number 2\n", "  slot 34: enumeration 1\n",
        "  slot 36: number 0.2\n", "  slot 56: number 3\n"}},
      {"match method=greedy(order=descending) distance=ps;", {"  flags 29 31 32 37\n", "  slot 34: enumeration 2\n"}},
      {"match method=greedy(order=random(seed=7));", {"  slot 34: enumeration 4\n", "  slot 35: number 7\n"}},
      {"match method=optimal(k=3) distance=mah(ps lps var=(x1 age) / cov=identity sqrt=no) exact=(grp city)"
       " weight=none;",
       {"  flags 11 12 22 30 31 37 38 39 75\n", "  slot 31: number 3\n", "  slot 32: variables x1 age\n",
        "  slot 38: variables grp city\n"}},
      {"match stat=mah(var=(x2) / cov=pooled) weight=equal;", {"  flags 26 30 31 37 75\n"}},
      {"match method=varratio(kmin=1 kmax=3 kmean=2 nctrl=4 pctctrl=50) weight=matchatewgt;",
       {"  flags 13 31 37 74\n", "  slot 12: number 1\n", "  slot 14: number 3\n", "  slot 16: number 4\n",
        "  slot 17: number 50\n", "  slot 33: number 2\n"}},
      {"match method=full(kmax=2 kmaxtrt=2 kmean=0 ncontrol=3 pctcontrol=10) exact=grp;",
       {"  flags 14 31 37 39\n", "  slot 15: number 2\n", "  slot 38: variables grp\n"}},
      {"match method=replace(k=2);", {"  flags 31 33 37\n", "  slot 31: number 2\n"}},
      // CALIPER= with the missing-value constant marks the slot given and holds the missing value.
      {"match stat=ps caliper=.;", {"  flags 31 32 37\n", "  slot 36: number .\n"}},
      {"output out(obs=region)=work.res ps=pp lps=lp weight=ww atewgt(stabilized=yes)=aw attwgt=tw"
       " matchwgt=mw matchatewgt=maw matchid=mid strata=st;",
       {"node OUTPUT (line 2)\n  flags 19 42\n  slot 7: data set WORK.RES\n  slot 27: new names ww\n"
        "  slot 40: new names maw\n  slot 41: new names pp\n  slot 42: new names lp\n  slot 43: new names aw\n"
        "  slot 44: new names tw\n  slot 45: new names mw\n  slot 46: new names mid\n  slot 47: new names st\n"}},
      {"output out(obs=match)=res matchattwgt='my weight'n;", {"  flags 20\n", "  slot 45: new names my weight\n"}},
      {"psdata treatvar=treat(treated='T') ps=score lps=lscore;",
       {"  flags 24 37\n", "  slot 21: variables treat\n", "  slot 22: text \"T\"\n", "  slot 24: variables score\n",
        "  slot 25: variables lscore\n"}},
      {"psdata treatvar=treat(treated=last) lps=lscore;", {"  flags 24 37 41\n"}},
      {"class grp treat; psmodel treat(treated=first) = age x1 grp age*grp / weight=w;",
       {"node PSMODEL (line 2)\n  flags 21 23\n  slot 4: variables w\n  slot 21: variables treat\n"
        "  slot 23: effects age, x1, grp, age*grp\n",
        "  slot 1: variables age x1\n"}},
      {"psweight weight=atewgt(stabilize=no) nlargestwgt=10;", {"  flags 37 62 76\n", "  slot 55: number 10\n"}},
      {"psweight weight=attwgt;", {"  flags 37 62 78\n"}},
      {"psweight weight=atewgt(stabilized=yes);", {"  flags 37 62 76 77\n"}},
      {"strata nstrata=4 key=total stratumweight=treated;", {"  flags 34 37 54 84\n", "  slot 11: number 4\n"}},
      {"strata key=treated stratumwgt=total;", {"  flags 34 35 37 83\n"}},
      {"strata key=none;", {"  flags 34 37 54\n"}},
  };
  for (const Case &c : cases) {
    const Parsed p = parse(std::string(kProc) + c.statements);
    EXPECT_EQ(p.errors, 0) << c.statements << "\n" << p.messages;
    for (const char *line : c.lines) {
      // On a mismatch the wanted part and the whole dump are printed, and the remaining parts and
      // rows are still tried.
      EXPECT_NE(p.dump.find(line), std::string::npos) << c.statements << "\nwants:\n" << line << "got:\n" << p.dump;
    }
  }
}

TEST_F(StatementTest, ProcOptions) {
  // STAT=PS and MULT=ONE inside EXTEND set flags 52 and 61; DISTANCE=LPS and MULT=STDDEV set none,
  // so the third row has just 60 for EXTEND. That row gives EXTEND= twice, and slot 18 keeps the
  // second value, 2. A quoted 'study.obs' is read as the same two-level name as the plain one.
  const Case cases[] = {
      {"proc quarnel psdata=study.obs region=allobs(psmin=0.1 psmax=0.9);",
       {"  flags 16 36\n  slot 6: data set STUDY.OBS\n  slot 51: number 0.1\n  slot 52: number 0.9\n"}},
      {"proc quarnel data=study.obs region=cs(extend(stat=ps mult=one)=0.5(lower=0.1 upper=0.2));",
       {"  flags 37 51 52 60 61\n", "  slot 18: number 0.5\n  slot 19: number 0.1\n  slot 20: number 0.2\n"}},
      {"proc quarnel data=study.obs region=treated(extend(distance=lps mult=stddev)=1 extend=2);",
       {"  flags 37 53 60\n", "  slot 18: number 2\n"}},
      {"proc quarnel data='study.obs';", {"  slot 6: data set STUDY.OBS\n"}},
  };
  for (const Case &c : cases) {
    const Parsed p = parse(c.statements);
    EXPECT_EQ(p.errors, 0) << c.statements << "\n" << p.messages;
    for (const char *line : c.lines) {
      EXPECT_NE(p.dump.find(line), std::string::npos) << c.statements << "\nwants:\n" << line << "got:\n" << p.dump;
    }
  }
}

TEST_F(StatementTest, VariableListElements) {
  // The fixture's order is id, treat, x1 to x5, age, grp, city and so on. From x4 to city that is
  // x4, x5, age, grp, city, of which the numeric form keeps the first three and the character form
  // the last two. The prefix form x: takes x1 to x5, and _all_ lists the variables in this same
  // order, not by name.
  const Case cases[] = {
      {"id x1-x5;", {"  slot 7: variables x1 x2 x3 x4 x5\n"}},
      {"id treat--x2;", {"  slot 7: variables treat x1 x2\n"}},
      {"id x4-numeric-city;", {"  slot 7: variables x4 x5 age\n"}},
      {"id x4-character-city;", {"  slot 7: variables grp city\n"}},
      {"id age-char-city;", {"  slot 7: variables grp city\n"}},
      {"id x: ;", {"  slot 7: variables x1 x2 x3 x4 x5\n"}},
      {"id _character_;", {"  slot 7: variables treat grp city\n"}},
      {"id _char_ id;", {"  slot 7: variables treat grp city id\n"}},
      {"id _numeric_;", {"  slot 7: variables id x1 x2 x3 x4 x5 age w score lscore\n"}},
      {"id _all_;", {"  slot 7: variables id treat x1 x2 x3 x4 x5 age grp city w score lscore\n"}},
      {"id 'AGE'n X1;", {"  slot 7: variables age x1\n"}},
  };
  for (const Case &c : cases) {
    const Parsed p = parse(std::string(kProc) + c.statements);
    EXPECT_EQ(p.errors, 0) << c.statements << "\n" << p.messages;
    for (const char *line : c.lines) {
      EXPECT_NE(p.dump.find(line), std::string::npos) << c.statements << "\nwants:\n" << line << "got:\n" << p.dump;
    }
  }
}

// Statements the parser refuses: each gives its ERROR with the place, and the error count.
TEST_F(StatementTest, ErrorsAreReportedWithTheirPlaceAndCounted) {
  struct Bad {
    // Owns its text because the row for TREATED= is put together at run time, with 257 letters
    // against a limit of 256.
    std::string statements;
    int errors;
    std::vector<const char *> messages;
  } cases[] = {
      // VARRATIO and FULL take a parenthesised option list with at least one option.
      {"match method=varratio;", 1, {"Line 2, column 22: syntax error at \";\"; expecting one of: (."}},
      {"match method=full();", 1, {"syntax error at \")\"; expecting one of: KMAX, KMAXTREATED, KMAXTRT, KMEAN, NCONTROL, NCTRL, PCTCONTROL, PCTCTRL."}},
      // Number checks.
      {"strata nstrata=1;", 1, {"Line 2, column 16: NSTRATA=1 is out of range: the value must be at least 2."}},
      {"match method=greedy(k=0);", 1, {"K=0 is out of range: the value must be at least 1."}},
      {"psweight nlargestwgt=51;", 1, {"NLARGESTWGT=51 is out of range: the value must be between 0 and 50."}},
      {"assess / nmatchmost=-1;", 1, {"NMATCHMOST=-1 is out of range: the value must be between 0 and 50."}},
      // Misspelled keywords.
      {"asess ps;", 1, {"Line 2, column 1: syntax error at \"asess\"; expecting one of: ASSESS, BY, CLASS, CLASSES, FREQ, ID, MATCH, OUTPUT, PSDATA, PSMODEL, PSWEIGHT, QUARNEL, STRATA, the end of the step."}},
      {"match methd=greedy;", 1, {"syntax error at \"methd\"; expecting one of: ;, CALIPER, DISTANCE, EXACT, METHOD, NMATCHMOST, STAT, WEIGHT."}},
      // A missing semicolon: the repair ends the statement, and the next one is read.
      {"assess ps\nmatch stat=ps;", 1, {"Line 3, column 1: syntax error at \"match\"; expecting one of: ;, /, ALLCOV, LPS, PS, VAR."}},
      // Variables.
      {"id nosuch;", 1, {"Line 2, column 4: variable nosuch is not in data set STUDY.OBS."}},
      {"freq grp;", 1, {"variable grp is character, but the FREQ statement takes numeric variables only."}},
      {"assess / plots=box(display=(city));", 1, {"variable city is character, but the DISPLAY= option takes numeric variables only."}},
      {"match stat=mah(var=(x4--grp));", 1, {"the list holds the character variable grp, but the VAR= option takes numeric variables only."}},
      {"id x1-x9;", 1, {"variable x6 is not in data set STUDY.OBS."}},
      {"id x3-x1;", 1, {"the variable list x3-x1 cannot be read: its first number is larger than its second."}},
      {"id x2--x1;", 1, {"the variable list x2--x1 cannot be read: x2 comes after x1 in the data set."}},
      {"id zz:;", 1, {"no variable of data set STUDY.OBS matches zz:."}},
      // Text, names and data sets.
      {"psdata treatvar=treat(treated='" + std::string(257, 'a') + "') ps=score;", 1, {"the quoted text of TREATED= is longer than 256 characters."}},
      {"output out=res ps='  lead'n;", 1, {"is not a valid name for a new variable."}},
      {"output out=nolib.res;", 1, {"data set NOLIB.RES cannot be used"}},
  };
  for (const Bad &c : cases) {
    const Parsed p = parse(std::string(kProc) + c.statements);
    // The count shows that a mistake does not set off further errors. The range x1-x9 has four
    // names the data set lacks, but reports x6 and stops there.
    EXPECT_EQ(p.errors, c.errors) << c.statements << "\n" << p.messages;
    // The failure value has to match the same count, so a refused step is also known as failed
    // outside the parser.
    EXPECT_EQ(p.failure, c.errors) << c.statements;
    for (const char *m : c.messages) {
      EXPECT_NE(p.messages.find(m), std::string::npos) << c.statements << "\nwants: " << m << "\ngot:\n" << p.messages;
    }
  }
}

TEST_F(StatementTest, AMissingSemicolonStillReadsTheNextStatement) {
  const Parsed p = parse(std::string(kProc) + "assess ps\nmatch stat=ps;");
  // Both statements left their marks on one flag line: 44 from ASSESS, read before the error, and
  // 31 and 32 from MATCH, read after it.
  EXPECT_NE(p.dump.find("  flags 15 31 32 37 44\n"), std::string::npos) << p.dump;
}

TEST_F(StatementTest, DataSetNamesAndOptionsThatAreRefused) {
  struct Bad {
    const char *text;
    std::vector<const char *> messages;
  } cases[] = {
      {"proc quarnel data='../outside';", {"'../outside' is not a valid data set name"}},
      {"proc quarnel data='/etc/passwd';", {"is not a valid data set name"}},
      {"proc quarnel data='a b'n;", {"is not a valid data set name"}},
      {"proc quarnel data=study.nosuch;", {"data set STUDY.NOSUCH cannot be used"}},
      {"proc quarnel data=study.obs(obs=2 keep=x1 x2);",
       {"Line 1, column 29: the data set option OBS is not supported.", "Line 1, column 35: the data set option KEEP is not supported."}},
      {"proc quarnel; output out=work.res(drop=x1) ps=p;", {"the data set option DROP is not supported."}},
  };
  for (const Bad &c : cases) {
    const Parsed p = parse(c.text);
    // The number of fragments is the expected number of errors, so a row needs exactly one
    // fragment for each error. Skipping the values x1 x2 of KEEP= must not add another.
    EXPECT_EQ(p.errors, static_cast<int>(c.messages.size())) << c.text << "\n" << p.messages;
    for (const char *m : c.messages) {
      EXPECT_NE(p.messages.find(m), std::string::npos) << c.text << "\nwants: " << m << "\ngot:\n" << p.messages;
    }
  }
}

TEST_F(StatementTest, KeywordsAreKeywordsOnlyWhereTheGrammarTakesThem) {
  // "ps" and "class" are variable names here; CLASSES and CLASS give the same node.
  const Parsed p = parse(std::string(kProc) + "id 'ps'n; classes grp;");
  EXPECT_EQ(p.errors, 1) << p.messages;  // the data set has no variable ps
  EXPECT_NE(p.messages.find("variable ps is not in data set"), std::string::npos) << p.messages;
  const Parsed q = parse(std::string(kProc) + "CLASS Grp;");
  const Parsed r = parse(std::string(kProc) + "classes grp;");
  // Equality of the full dumps means that CLASS and CLASSES, and Grp and grp, end in the same slot
  // with the same spelling.
  EXPECT_EQ(q.dump, r.dump);
}

TEST_F(StatementTest, WithoutAnInputDataSetListsStayEmpty) {
  // No DATA= and no data set made earlier: the lists are left to the procedure's own check.
  const Parsed p = parse("proc quarnel; id a b;");
  // The names a and b exist nowhere, yet they are no error here, because there is no data set to
  // look them up in.
  EXPECT_EQ(p.errors, 0) << p.messages;
  EXPECT_EQ(p.dump.find("slot 6"), std::string::npos) << p.dump;
}

TEST_F(StatementTest, ByListsGoToTheInputDataSet) {
  // The BY list is attached as the list is read; the data layer refuses a variable
  // given twice.
  std::vector<zuv::ByKey> keys;
  // The inspector reads the keys from the data set while the step still runs and keeps a copy for
  // the checks below.
  const Parsed p = parse(std::string(kProc) + "by descending grp notsorted id;",
                         [&](zparsectl *ctl) { keys = zuv::dataset_of(ctl->dataset, "test").by_keys(); });
  EXPECT_EQ(p.errors, 0) << p.messages;
  // Stops the test on a wrong size, as both keys are indexed next.
  ASSERT_EQ(keys.size(), 2u);
  // The number is the variable's position counted from 1: after id, treat, x1 to x5 and age, grp
  // is the ninth.
  EXPECT_EQ(keys[0].number, 9);  // grp, descending
  EXPECT_TRUE(keys[0].descending);
  EXPECT_EQ(keys[1].number, 1);  // id
  // DESCENDING holds for grp alone and does not carry over to id; NOTSORTED is accepted between
  // them without becoming a key.
  EXPECT_FALSE(keys[1].descending);
  EXPECT_NE(p.dump.find("  slot 0: variables grp id\n"), std::string::npos) << p.dump;
  const Parsed twice = parse(std::string(kProc) + "by grp grp;");
  // The repeated variable gives one error for the list as a whole, and it is counted like the
  // parser's own errors.
  EXPECT_EQ(twice.errors, 1) << twice.messages;
  EXPECT_NE(twice.messages.find("the BY variables cannot be used"), std::string::npos) << twice.messages;
}

}  // namespace
