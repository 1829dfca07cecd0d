// Statement text run through the module's grammar, its statement check and effect parser and
// the host parser, against a small data set, down to the content of the statement nodes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/services.h"
#include "frame/options.h"
#include "frame/parsectl.h"
#include "statement_names.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "zuv/data/data_state.h"
#include "zuv/parse/dump.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

// The fixture obs.csv: id treat x1 x2 x3 x4 x5 age grp city w score lscore (treat, grp and
// city are character).
const char kProc[] = "proc quarnel data=study.obs;\n";

// Holds what one parsed step leaves, copied out so that assertions can run after the step has
// ended. dump and errors are filled inside the callback given to the host, while the control block
// is at hand; messages and failure are read once the run has returned. Tests on accepted text want
// errors at 0 and then look for lines in dump; tests on refused text look at the count and at
// fragments of messages.
struct Parsed {
  std::string dump;      // the nodes, as --dump-statements lists them
  std::string messages;  // "SEVERITY: text" lines
  int errors = 0;        // the control block's error count
  // The refusal test compares this directly with an int. An empty optional is unequal to every
  // number, so a step that counts errors but records no failure makes that comparison fail.
  std::optional<int32_t> failure;
};

// GoogleTest builds a new fixture object for each test, so a test starts with its own host and its
// own WORK folder, while the parse() calls inside one test share both.
class StatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // STUDY.OBS in the test texts resolves through this library. The expected lists depend on the
    // names, types and order of the variables in its obs.csv, so a change to that fixture changes
    // them too.
    host_.session().set_library("STUDY", zuv::test::source_path("tests/fixtures/parse"));
    // A fatal failure in SetUp keeps the test body from running, so no statement is parsed with
    // WORK set to an empty path.
    ASSERT_FALSE(work_.path().empty());
    host_.session().set_library("WORK", work_.path());
  }

  // Parses a step the way option processing does, and lists its nodes before the step ends.
  Parsed parse(const std::string &text, const std::function<void(zparsectl *)> &inspect = {}) {
    Parsed p;
    // The callback captures p by reference and does all the work on ctl itself. The pointer stays
    // local to it, so nothing outside can reach the nodes once run() has returned.
    zuv::Step &step = host_.run(
        [&] {
          zparseinit();
          zparsectl *ctl = qrn_parse_statements();
          p.dump = zuv::parse::dump_statements(ctl);
          p.errors = ctl->errors;
          // A std::function without a target tests as false, so calls without an inspector skip
          // this. It runs last: whatever an inspector does to the step or the nodes cannot change
          // the dump and the count already copied.
          if (inspect) inspect(ctl);
        },
        text);
    p.messages = host_.messages();
    p.failure = step.failure();
    return p;
  }

  zuv::test::TestHost host_;
  // Built together with the fixture, so the path is ready when SetUp reads it. Being declared
  // after host_, it is also destroyed before it.
  const zuv::test::TempFolder work_{"parse-work"};
};

// One row of an accepted-text table: a piece of step text and the parts of the dump it must
// produce. The loops search for each part on its own, so the order of the parts within a row is
// free.
struct Case {
  const char *statements;           // after PROC QUARNEL DATA=STUDY.OBS;
  // An entry is matched as a plain substring, blanks and line breaks included. Starting at the
  // indent and ending in a line break pins the whole line down, so one extra flag or variable on
  // it fails the row. An entry with several lines also demands that they follow each other
  // directly.
  std::vector<const char *> lines;  // lines the dump must hold
};

// Every statement and option of the language, each with the flags and slots it sets.
TEST_F(StatementTest, EveryStatementFillsItsFlagsAndSlots) {
  // The first row has PROC alone, which shows that flag 37 and slot 6 come from DATA=; 37
  // therefore recurs in the flag lines of the main node, but not in those of the OUTPUT and
  // PSMODEL nodes. Different spellings may share a flag: KEY=TOTAL and KEY=NONE both give 54,
  // WEIGHT=EQUAL and WEIGHT=NONE in MATCH both give 75. Some choices leave no flag, such as
  // STDBINVAR=YES or STABILIZE=NO. In the PSMODEL row grp is a CLASS variable, so slot 1 gets just
  // age and x1.
  const Case cases[] = {
      {"", {"node QUARNEL (line 1)\n  flags 37 datads\n  slot 6 inds: data set STUDY.OBS\n"}},
      {"assess ps lps allcov var=(x1-x3 age) / weight=atewgt(stabilize=yes) stratumweight=treated"
       " stdbinvar=no stddev=treated(allobs=no) varinfo nlargestwgt=3 nmatchmost=4;",
       {"  flags 5 stddevtreated, 6 varinfo, 9 stdbinvarno, 15 assess, 17 allobsno, 37 datads, 43 assess_stabilize, 44 "
        "assess_ps, 45 assess_lps, 46 allcov, 56 assess_atewgt, 82 assess_swtreated\n",
        "  slot 10 assess_nlargest: number 3\n", "  slot 26 assess_nmatchmost: number 4\n",
        "  slot 39 assessvar: variables x1 x2 x3 age\n"}},
      {"assess / plots(only)=(box(display=(ps)) cdf);",
       {"  flags 7 plots, 15 assess, 18 box, 37 datads, 55 only, 65 box_ps, 70 cdf\n"}},
      {"assess / plot(orient=vertical nodetail)=(stddiff(ref=0.25) bar(display=(grp treat) type=freq)"
       " cloud(display=(lps age)) wgtcloud(ref=2) cdfplot(display=all) boxplot);",
       {"  flags 7 plots, 8 vertical, 15 assess, 18 box, 25 stddiff, 37 datads, 40 nodetails, 48 cloud, 63 bar, 64 "
        "barfreq, 68 cloud_lps, 70 cdf, 73 wgtcloud\n",
        "  slot 53 stddiffref: number 0.25\n", "  slot 54 wgtcloudref: number 2\n",
        "  slot 62 barvars: variables grp treat\n", "  slot 63 cloudvars: variables age\n"}},
      {"assess / plots=(stddiffplot barchart() cloudplot(display=(x1)) wgtcloudplot cdf(display=(ps lps x2)));",
       {"  flags 7 plots, 15 assess, 25 stddiff, 37 datads, 48 cloud, 63 bar, 70 cdf, 71 cdf_ps, 72 cdf_lps, 73 "
        "wgtcloud\n",
        "  slot 63 cloudvars: variables x1\n", "  slot 64 cdfvars: variables x2\n"}},
      {"assess / weight=attwgt stratumwgt=total stddiffdiv=pooled plots=all;",
       {"  flags 7 plots, 15 assess, 37 datads, 49 plots_all, 57 assess_attwgt, 81 assess_swtotal\n"}},
      {"assess / weight=matchattwgt plots=none;",
       {"  flags 7 plots, 15 assess, 37 datads, 50 plots_none, 58 assess_matchwgt\n"}},
      {"assess / weight=matchatewgt;", {"  flags 15 assess, 37 datads, 47 assess_matchatewgt\n"}},
      {"assess / weight=none stdbinvar=yes;", {"  flags 15 assess, 37 datads, 59 assess_none\n"}},
      {"by descending grp x1-x2 notsorted;", {"  slot 0 by: variables grp x1 x2\n"}},
      {"class grp treat;", {"  slot 2 class: variables grp treat\n"}},
      {"classes grp treat;", {"  slot 2 class: variables grp treat\n"}},
      {"freq w;", {"  slot 3 freq: variables w\n"}},
      {"id id city;", {"  slot 7 id: variables id city\n"}},
      {"match method=greedy(k=2 order=ascending) stat=lps caliper(stat=ps mult=one)=0.2 weight=atewgt"
       " nmatchmost=3;",
       {"  flags 10 caldistance, 27 calone, 28 calps, 29 greedy, 31 match, 37 datads, 74 match_atewgt\n",
        "  slot 31 k: number 2\n", "  slot 34 order: enumeration 1\n", "  slot 36 caliper: number 0.2\n",
        "  slot 56 match_nmatchmost: number 3\n"}},
      {"match method=greedy(order=descending) distance=ps;",
       {"  flags 29 greedy, 31 match, 32 match_ps, 37 datads\n", "  slot 34 order: enumeration 2\n"}},
      {"match method=greedy(order=random(seed=7));",
       {"  slot 34 order: enumeration 4\n", "  slot 35 seed: number 7\n"}},
      {"match method=optimal(k=3) distance=mah(ps lps var=(x1 age) / cov=identity sqrt=no) exact=(grp city)"
       " weight=none;",
       {"  flags 11 mahps, 12 mahlps, 22 covidentity, 30 mah, 31 match, 37 datads, 38 sqrtno, 39 exact, 75 "
        "match_none\n",
        "  slot 31 k: number 3\n", "  slot 32 mahvar: variables x1 age\n", "  slot 38 exact: variables grp city\n"}},
      {"match stat=mah(var=(x2) / cov=pooled) weight=equal;",
       {"  flags 26 covpooled, 30 mah, 31 match, 37 datads, 75 match_none\n"}},
      {"match method=varratio(kmin=1 kmax=3 kmean=2 nctrl=4 pctctrl=50) weight=matchatewgt;",
       {"  flags 13 varratio, 31 match, 37 datads, 74 match_atewgt\n", "  slot 12 kmin: number 1\n",
        "  slot 14 kmax: number 3\n", "  slot 16 ncontrol: number 4\n", "  slot 17 pctcontrol: number 50\n",
        "  slot 33 kmean: number 2\n"}},
      {"match method=full(kmax=2 kmaxtrt=2 kmean=0 ncontrol=3 pctcontrol=10) exact=grp;",
       {"  flags 14 full, 31 match, 37 datads, 39 exact\n", "  slot 15 kmaxtreated: number 2\n",
        "  slot 38 exact: variables grp\n"}},
      {"match method=replace(k=2);", {"  flags 31 match, 33 replace, 37 datads\n", "  slot 31 k: number 2\n"}},
      // CALIPER= with the missing-value constant marks the slot given and holds the missing value.
      {"match stat=ps caliper=.;", {"  flags 31 match, 32 match_ps, 37 datads\n", "  slot 36 caliper: number .\n"}},
      {"output out(obs=region)=work.res ps=pp lps=lp weight=ww atewgt(stabilized=yes)=aw attwgt=tw"
       " matchwgt=mw matchatewgt=maw matchid=mid strata=st;",
       {"node OUTPUT (line 2)\n  flags 19 out_obsregion, 42 out_stabilize\n  slot 7 out_ds: data set WORK.RES\n  slot "
        "27 out_weight: new names ww\n"
        "  slot 40 out_matchatewgt: new names maw\n  slot 41 out_ps: new names pp\n  slot 42 out_lps: new names lp\n  "
        "slot 43 out_atewgt: new names aw\n"
        "  slot 44 out_attwgt: new names tw\n  slot 45 out_matchwgt: new names mw\n  slot 46 out_matchid: new names "
        "mid\n  slot 47 out_strata: new names st\n"}},
      {"output out(obs=match)=res matchattwgt='my weight'n;",
       {"  flags 20 out_obsmatch\n", "  slot 45 out_matchwgt: new names my weight\n"}},
      {"psdata treatvar=treat(treated='T') ps=score lps=lscore;",
       {"  flags 24 psdata, 37 datads\n", "  slot 21 treatvar: variables treat\n",
        "  slot 22 treatedtext: text \"T\"\n", "  slot 24 psdata_ps: variables score\n",
        "  slot 25 psdata_lps: variables lscore\n"}},
      {"psdata treatvar=treat(treated=last) lps=lscore;", {"  flags 24 psdata, 37 datads, 41 treatedlast\n"}},
      {"class grp treat; psmodel treat(treated=first) = age x1 grp age*grp / weight=w;",
       {"node PSMODEL (line 2)\n  flags 21 model_equals, 23 model, 79 treatedfirst\n  slot 4 model_weight: variables "
        "w\n  slot 21 "
        "treatvar: variables treat\n"
        "  slot 23 model_effects: effects age, x1, grp, age*grp\n",
        "  slot 1 continuous: variables age x1\n"}},
      {"psweight weight=atewgt(stabilize=no) nlargestwgt=10;",
       {"  flags 37 datads, 62 psweight, 76 psw_atewgt\n", "  slot 55 psw_nlargest: number 10\n"}},
      {"psweight weight=attwgt;", {"  flags 37 datads, 62 psweight, 78 psw_attwgt\n"}},
      {"psweight weight=atewgt(stabilized=yes);",
       {"  flags 37 datads, 62 psweight, 76 psw_atewgt, 77 psw_stabilize\n"}},
      {"strata nstrata=4 key=total stratumweight=treated;",
       {"  flags 34 strata, 37 datads, 54 keytotal, 84 strata_swtreated\n", "  slot 11 nstrata: number 4\n"}},
      {"strata key=treated stratumwgt=total;", {"  flags 34 strata, 35 keytreated, 37 datads, 83 strata_swtotal\n"}},
      {"strata key=none;", {"  flags 34 strata, 37 datads, 54 keytotal\n"}},
  };
  // Each row is a step of its own. The checks use EXPECT, so a row that differs does not stop the
  // rows after it, and the statement text is printed to tell which one it was.
  for (const Case &c : cases) {
    const Parsed p = parse(std::string(kProc) + c.statements);
    EXPECT_EQ(p.errors, 0) << c.statements << "\n" << p.messages;
    for (const char *line : c.lines) {
      EXPECT_NE(p.dump.find(line), std::string::npos) << c.statements << "\nwants:\n" << line << "got:\n" << p.dump;
    }
  }
}

// These rows hold the complete step, PROC statement included, and go to parse() without kProc.
// PSDATA= sets flag 36 where DATA= sets 37, yet both fill slot 6. When EXTEND= is given twice, as
// in extend(...)=1 extend=2, the slot ends up with the later value 2.
TEST_F(StatementTest, ProcOptions) {
  const Case cases[] = {
      {"proc quarnel psdata=study.obs region=allobs(psmin=0.1 psmax=0.9);",
       {"  flags 16 region_allobs, 36 psdatads\n  slot 6 inds: data set STUDY.OBS\n  slot 51 psmin: number 0.1\n  slot "
        "52 psmax: number 0.9\n"}},
      {"proc quarnel data=study.obs region=cs(extend(stat=ps mult=one)=0.5(lower=0.1 upper=0.2));",
       {"  flags 37 datads, 51 region_cs, 52 extps, 60 extend, 61 extone\n",
        "  slot 18 extend: number 0.5\n  slot 19 extlower: number 0.1\n  slot 20 extupper: number 0.2\n"}},
      {"proc quarnel data=study.obs region=treated(extend(distance=lps mult=stddev)=1 extend=2);",
       {"  flags 37 datads, 53 region_treated, 60 extend\n", "  slot 18 extend: number 2\n"}},
      {"proc quarnel data='study.obs';", {"  slot 6 inds: data set STUDY.OBS\n"}},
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
  // A numbered range goes by the digits in the names, a double-dash range by position in the data
  // set: treat--x2 gives treat, x1, x2. A typed range takes the same stretch and filters it, so x4
  // to city splits into x4 x5 age for numeric and grp city for character. Separate elements are
  // joined in the order written, as _char_ id shows, and 'AGE'n finds age whatever its case.
  const Case cases[] = {
      {"id x1-x5;", {"  slot 7 id: variables x1 x2 x3 x4 x5\n"}},
      {"id treat--x2;", {"  slot 7 id: variables treat x1 x2\n"}},
      {"id x4-numeric-city;", {"  slot 7 id: variables x4 x5 age\n"}},
      {"id x4-character-city;", {"  slot 7 id: variables grp city\n"}},
      {"id age-char-city;", {"  slot 7 id: variables grp city\n"}},
      {"id x: ;", {"  slot 7 id: variables x1 x2 x3 x4 x5\n"}},
      {"id _character_;", {"  slot 7 id: variables treat grp city\n"}},
      {"id _char_ id;", {"  slot 7 id: variables treat grp city id\n"}},
      {"id _numeric_;", {"  slot 7 id: variables id x1 x2 x3 x4 x5 age w score lscore\n"}},
      {"id _all_;", {"  slot 7 id: variables id treat x1 x2 x3 x4 x5 age grp city w score lscore\n"}},
      {"id 'AGE'n X1;", {"  slot 7 id: variables age x1\n"}},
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
    // A std::string rather than a pointer, because one row builds its text at run time: 257
    // letters, one more than TREATED= accepts.
    std::string statements;
    int errors;
    // Fragments to be found in the message text. Some begin with the line and column, which also
    // fixes the place; others hold just the wording.
    std::vector<const char *> messages;
  } cases[] = {
      // VARRATIO and FULL take a parenthesised option list with at least one option.
      {"match method=varratio;", 1, {"Line 2, column 22: syntax error at \";\"; expecting one of: (."}},
      {"match method=full();",
       1,
       {"syntax error at \")\"; expecting one of: KMAX, KMAXTREATED, KMAXTRT, KMEAN, NCONTROL, NCTRL, PCTCONTROL, "
        "PCTCTRL."}},
      // Number checks.
      {"strata nstrata=1;", 1, {"Line 2, column 16: NSTRATA=1 is out of range: the value must be at least 2."}},
      {"match method=greedy(k=0);", 1, {"K=0 is out of range: the value must be at least 1."}},
      {"psweight nlargestwgt=51;", 1, {"NLARGESTWGT=51 is out of range: the value must be between 0 and 50."}},
      {"assess / nmatchmost=-1;", 1, {"NMATCHMOST=-1 is out of range: the value must be between 0 and 50."}},
      // Misspelled keywords.
      {"asess ps;",
       1,
       {"Line 2, column 1: syntax error at \"asess\"; expecting one of: ASSESS, BY, CLASS, CLASSES, FREQ, ID, MATCH, "
        "OUTPUT, PSDATA, PSMODEL, PSWEIGHT, QUARNEL, STRATA, the end of the step."}},
      {"match methd=greedy;",
       1,
       {"syntax error at \"methd\"; expecting one of: ;, CALIPER, DISTANCE, EXACT, METHOD, NMATCHMOST, STAT, WEIGHT."}},
      // A missing semicolon: the repair ends the statement, and the next one is read.
      {"assess ps\nmatch stat=ps;",
       1,
       {"Line 3, column 1: syntax error at \"match\"; expecting one of: ;, /, ALLCOV, LPS, PS, VAR."}},
      // Variables.
      {"id nosuch;", 1, {"Line 2, column 4: variable nosuch is not in data set STUDY.OBS."}},
      {"freq grp;", 1, {"variable grp is character, but the FREQ statement takes numeric variables only."}},
      {"assess / plots=box(display=(city));",
       1,
       {"variable city is character, but the DISPLAY= option takes numeric variables only."}},
      {"match stat=mah(var=(x4--grp));",
       1,
       {"the list holds the character variable grp, but the VAR= option takes numeric variables only."}},
      {"id x1-x9;", 1, {"variable x6 is not in data set STUDY.OBS."}},
      {"id x3-x1;", 1, {"the variable list x3-x1 cannot be read: its first number is larger than its second."}},
      {"id x2--x1;", 1, {"the variable list x2--x1 cannot be read: x2 comes after x1 in the data set."}},
      {"id zz:;", 1, {"no variable of data set STUDY.OBS matches zz:."}},
      // Text, names and data sets.
      {"psdata treatvar=treat(treated='" + std::string(257, 'a') + "') ps=score;",
       1,
       {"the quoted text of TREATED= is longer than 256 characters."}},
      {"output out=res ps='  lead'n;", 1, {"is not a valid name for a new variable."}},
      {"output out=nolib.res;", 1, {"data set NOLIB.RES cannot be used"}},
  };
  for (const Bad &c : cases) {
    const Parsed p = parse(std::string(kProc) + c.statements);
    // One mistake counts once, even where more could be found: in x1-x9 the data set lacks x6 to
    // x9, but the single error names x6.
    EXPECT_EQ(p.errors, c.errors) << c.statements << "\n" << p.messages;
    // The step's failure value has to carry the same number as the control block's error count.
    EXPECT_EQ(p.failure, c.errors) << c.statements;
    for (const char *m : c.messages) {
      EXPECT_NE(p.messages.find(m), std::string::npos) << c.statements << "\nwants: " << m << "\ngot:\n" << p.messages;
    }
  }
}

TEST_F(StatementTest, AMissingSemicolonStillReadsTheNextStatement) {
  const Parsed p = parse(std::string(kProc) + "assess ps\nmatch stat=ps;");
  // Flag 44 was set by ASSESS before the error and 31 and 32 by MATCH after it. Finding them
  // together on one line shows that the broken statement keeps what it had read and that the
  // parser goes on behind it.
  EXPECT_NE(p.dump.find("  flags 15 assess, 31 match, 32 match_ps, 37 datads, 44 assess_ps\n"), std::string::npos)
      << p.dump;
}

// Names that look like paths, or that hold a blank, are refused as names before there is talk of a
// data set that cannot be used. The rows are complete steps and go in without kProc.
TEST_F(StatementTest, DataSetNamesAndOptionsThatAreRefused) {
  struct Bad {
    const char *text;
    // Holds one fragment for each error expected, since the size of this list also serves as the
    // expected error count. A fragment added for an error already listed would break that check.
    std::vector<const char *> messages;
  } cases[] = {
      {"proc quarnel data='../outside';", {"'../outside' is not a valid data set name"}},
      {"proc quarnel data='/etc/passwd';", {"is not a valid data set name"}},
      {"proc quarnel data='a b'n;", {"is not a valid data set name"}},
      {"proc quarnel data=study.nosuch;", {"data set STUDY.NOSUCH cannot be used"}},
      {"proc quarnel data=study.obs(obs=2 keep=x1 x2);",
       {"Line 1, column 29: the data set option OBS is not supported.",
        "Line 1, column 35: the data set option KEEP is not supported."}},
      {"proc quarnel; output out=work.res(drop=x1) ps=p;", {"the data set option DROP is not supported."}},
  };
  for (const Bad &c : cases) {
    const Parsed p = parse(c.text);
    // KEEP=x1 x2 counts once: its value is passed over without errors of its own, so OBS= and
    // KEEP= together make 2.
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
  // The dumps are compared whole, so neither the alias, the case of the keyword nor the capital in
  // Grp may leave a trace in the nodes.
  EXPECT_EQ(q.dump, r.dump);
}

TEST_F(StatementTest, WithoutAnInputDataSetListsStayEmpty) {
  // No DATA= and no data set made earlier: the lists are left to the procedure's own check.
  const Parsed p = parse("proc quarnel; id a b;");
  // Nothing can be looked up without a data set, so the unknown names a and b must not be reported
  // as missing variables.
  EXPECT_EQ(p.errors, 0) << p.messages;
  EXPECT_EQ(p.dump.find("slot 6"), std::string::npos) << p.dump;
}

TEST_F(StatementTest, ByListsGoToTheInputDataSet) {
  // The BY list is attached as the list is read; the data layer refuses a variable
  // given twice.
  std::vector<zuv::ByKey> keys;
  // The keys are copied by value inside the callback, because the data set is reached through the
  // control block, which is used only during the run.
  const Parsed p = parse(std::string(kProc) + "by descending grp notsorted id;",
                         [&](zparsectl *ctl) { keys = zuv::dataset_of(ctl->dataset, "test").by_keys(); });
  EXPECT_EQ(p.errors, 0) << p.messages;
  // An ASSERT, since the lines below index both elements and would read past the end of a shorter
  // list.
  ASSERT_EQ(keys.size(), 2u);
  // Variables are numbered from 1 in data set order: id 1, treat 2, x1 to x5 3 to 7, age 8, grp 9.
  EXPECT_EQ(keys[0].number, 9);  // grp, descending
  EXPECT_TRUE(keys[0].descending);
  EXPECT_EQ(keys[1].number, 1);  // id
  // DESCENDING covers just the variable that follows it, so id is ascending again. NOTSORTED
  // stands between the two and adds no key.
  EXPECT_FALSE(keys[1].descending);
  // The slot lists the variables without their direction, which is why the direction is checked on
  // the keys above.
  EXPECT_NE(p.dump.find("  slot 0 by: variables grp id\n"), std::string::npos) << p.dump;
  const Parsed twice = parse(std::string(kProc) + "by grp grp;");
  EXPECT_EQ(twice.errors, 1) << twice.messages;
  EXPECT_NE(twice.messages.find("the BY variables cannot be used"), std::string::npos) << twice.messages;
}

// After the parse, the procedure names a node, slot, list item or flag, and the host gives the
// place of its token for the next messages: a list item stands at the element it came from, a
// model variable at its name, and what the statements never gave has no place.
TEST_F(StatementTest, EachSlotItemAndFlagKeepsThePlaceOfItsToken) {
  using Place = std::optional<std::pair<int, int>>;
  const std::string text = std::string(kProc) +
                           "class treat grp;\n"
                           "psmodel treat = x1 x2;\n"
                           "match method=greedy(k=2)\n"
                           "  exact=(grp treat) caliper=0.5;\n"
                           "assess var=(x1-x3);\n";
  struct Asked {
    const char *what;
    // Receives the first node and the PSMODEL node and makes one place request. Each lambda picks
    // the node it needs, as the two hold different slots.
    std::function<void(const qvstmt *main, const qvstmt *model)> ask;
    Place place;
  };
  // A zeroed node that is in no statement list. The table captures it by reference, so it has to
  // be declared before the table and outlive it.
  qvstmt stranger{};
  const Asked asked[] = {
      {"a number", [](auto main, auto) { qvslotplace(main, qrn_slot_caliper, -1); }, Place{{5, 29}}},
      {"a number before the line break", [](auto main, auto) { qvslotplace(main, qrn_slot_k, -1); }, Place{{4, 23}}},
      {"a list item", [](auto main, auto) { qvslotplace(main, qrn_slot_exact, 1); }, Place{{5, 14}}},
      {"a list item past the end: its list", [](auto main, auto) { qvslotplace(main, qrn_slot_exact, 7); },
       Place{{5, 3}}},
      {"a variable of a range", [](auto main, auto) { qvslotplace(main, qrn_slot_assessvar, 2); }, Place{{6, 13}}},
      {"a model variable", [](auto main, auto) { qvslotplace(main, qrn_slot_continuous, 1); }, Place{{3, 20}}},
      {"a statement", [](auto, auto model) { qvslotplace(model, -1, -1); }, Place{{3, 1}}},
      {"the treatment", [](auto, auto model) { qvslotplace(model, qrn_slot_treatvar, 0); }, Place{{3, 9}}},
      {"a flag", [](auto main, auto) { qvflagplace(main, qrn_flag_greedy); }, Place{{4, 14}}},
      {"a statement flag", [](auto main, auto) { qvflagplace(main, qrn_flag_match); }, Place{{4, 1}}},
      {"a slot not given", [](auto main, auto) { qvslotplace(main, qrn_slot_seed, -1); }, std::nullopt},
      {"a flag not set", [](auto main, auto) { qvflagplace(main, qrn_flag_strata); }, std::nullopt},
      {"a node of no statement", [&stranger](auto, auto) { qvslotplace(&stranger, 0, 0); }, std::nullopt},
      {"none", [](auto, auto) { qvslotplace(nullptr, 0, 0); }, std::nullopt},
  };
  const Parsed p = parse(text, [&](zparsectl *ctl) {
    // The main node comes first and PSMODEL has a node further down the chain. Exactly seven
    // characters of the name are compared, so the test does not rely on a terminator after them.
    const qvstmt *model = ctl->first;
    while (model != nullptr && std::string(model->name, 7) != "PSMODEL") model = model->next;
    // Inside the lambda a failed ASSERT returns from the lambda alone; it keeps the null node from
    // the requests below, and the check after parse() still runs.
    ASSERT_NE(model, nullptr);
    // The step has to be fetched from the current host here, because parse() gets its own
    // reference only when the run is over.
    zuv::Step &step = zuv::Host::current().require_step();
    for (const Asked &a : asked) {
      step.set_message_place(std::make_pair(99, 99));  // what was set before does not stay
      a.ask(ctl->first, model);
      EXPECT_EQ(a.place, step.message_place()) << a.what;
    }
  });
  EXPECT_EQ(p.errors, 0) << p.messages;
}

}  // namespace
