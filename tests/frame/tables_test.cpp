// The table data objects of a run from whole steps: which tables exist, their columns in order,
// their dynamic variables, and the slots of the state their columns are bound to.
#include <gtest/gtest.h>

#include <string>

#include "frame/options.h"
#include "frame/parsectl.h"
#include "frame/tables.h"
#include "state/state.h"
#include "tests/frame/frame_fixture.h"
#include "zuv/output/delivery.h"

namespace {

// A table as "dyn=value ... | Column Column ..."; "-" when it was not made. The footnote text of
// the standardized differences is left to a test of its own.
std::string table_text(void *handle) {
  // "-" and "?" stay apart so that a table that was not made cannot be mistaken for a handle that
  // finds no data object.
  if (handle == nullptr) return "-";
  const zuv::DataObject *d = zuv::output_state().find<zuv::DataObject>(handle);
  if (d == nullptr) return "?";
  std::string out;
  for (const zuv::DynamicVar &v : d->dynamic) {
    // Each pair ends with a space, so a table with variables reads "a=1 | Col" and one without
    // starts directly at the bar.
    if (v.name != "_StdDevNote") out += v.name + "=" + zuv::dynamic_text(d->dynamic, v.name) + " ";
  }
  out += "|";
  for (const zuv::OutputColumn &c : d->columns) out += " " + c.name;
  return out;
}

// Finds a column by name and hands back the state address it is bound to. On a miss it returns
// nullptr and leaves *storage as it was, so check the result before trusting the address. The
// returned pointer points into the data object's own column list.
const zuv::OutputColumn *column(void *table, const std::string &name, const void **storage) {
  const zuv::DataObject *d = zuv::output_state().find<zuv::DataObject>(table);
  // The null test sits in the loop condition, so an unknown table simply ends in the nullptr
  // return. The index is needed because columns and storage run in parallel: storage[i] belongs to
  // columns[i].
  for (size_t i = 0; d != nullptr && i < d->columns.size(); ++i) {
    if (d->columns[i].name == name) {
      *storage = d->storage[i];
      return &d->columns[i];
    }
  }
  return nullptr;
}

// Holds text copies instead of handles, so a test can still read them after define() has returned
// and its host is gone.
struct Defined {
  std::map<std::string, std::string> tables;
  std::string messages;
};

// Runs option processing and the table definitions; then checks inside the step.
Defined define(const std::string &statements, const std::function<void(qrn_state &)> &then = nullptr) {
  frame_test::FrameHost host;
  // Being static, this one object serves every call of define(), so its handles and slots describe
  // the latest run. Checks that need them belong in the callback; the returned Defined is
  // independent of later runs.
  static qrn_state state;
  Defined d;
  zuv::Step &step = host.run(
      [&] {
        zparseinit();
        // Options come before the table definitions because the choice of tables and columns
        // depends on them: weight=none, for example, drops the weight columns of PSInfo.
        qrn_parse_options(&state);
        qrn_define_tables(&state);
        const qrn_tables &t = state.output.tables;
        // The tables are turned into text inside the step, where their handles can still be looked
        // up in the output state.
        d.tables = {{"PSInfo", table_text(t.psinfo)},
                    {"StrataInfo", table_text(t.stratainfo)},
                    {"VarInfo", table_text(t.varinfo)},
                    {"StrataVarInfo", table_text(t.stratavarinfo)},
                    {"StdDiff", table_text(t.stddiff)},
                    {"StrataStdDiff", table_text(t.stratastddiff)},
                    {"LargestWgtObs", table_text(t.largestwgt)},
                    {"MatchMostObs", table_text(t.matchmost)}};
        // Runs after all tables are defined and before the step ends. An ASSERT that fails in the
        // callback leaves just the callback; define() goes on and returns normally.
        if (then) then(state);
      },
      "proc quarnel data=frame.study; class treat grp; psmodel treat = age educ grp;" + statements);
  d.messages = frame_test::message_list(step);
  // EXPECT is required here, since gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns Defined.
  EXPECT_FALSE(step.failed()) << statements << ": " << d.messages;
  return d;
}

// The full PSInfo layout with both weight columns. It starts at the bar because the table has no
// dynamic variables to list.
const char kPsInfo[] =
    "| Obs TreatedFreq TreatedWeight TreatedMean TreatedStdDev TreatedMin TreatedMax ControlFreq ControlWeight "
    "ControlMean ControlStdDev ControlMin ControlMax MeanDiff";

TEST(Tables, OnlyTheTablesTheOptionsAskFor) {
  const Defined d = define("");
  EXPECT_EQ(kPsInfo, d.tables.at("PSInfo"));
  for (const char *t :
       {"StrataInfo", "VarInfo", "StrataVarInfo", "StdDiff", "StrataStdDiff", "LargestWgtObs", "MatchMostObs"}) {
    // at() throws for a name define() does not fill in, so a misspelled table cannot pass as one
    // that was not made.
    EXPECT_EQ("-", d.tables.at(t)) << t;
  }
  const Defined strata = define(" strata; assess var=(age) / varinfo;");
  EXPECT_EQ("| StratumIndex LowerPS UpperPS TreatedFreq ControlFreq TotalFreq StratumWeight",
            strata.tables.at("StrataInfo"));
  // No weight with strata: no weight columns.
  EXPECT_EQ(
      "_TreatedEnd=TreatedMax _ControlEnd=ControlMax | Variable StratumIndex TreatedN TreatedMean "
      "TreatedStdDev TreatedMin TreatedMax ControlN ControlMean ControlStdDev ControlMin ControlMax MeanDiff",
      strata.tables.at("StrataVarInfo"));
  // Without ALLOBS=NO, never a StdDev column in StrataStdDiff.
  EXPECT_EQ("| Variable StratumIndex MeanDiff StdDiff PctReduction VarianceRatio StratumWeight",
            strata.tables.at("StrataStdDiff"));
  // _allObs=1 goes with the default settings. The next test has the other two pairs: stdbinvar=no
  // gives 0 and 1, and allobs=no gives 0 and 0.
  EXPECT_EQ("_allObs=1 _allObsCont=0 | Variable Obs MeanDiff StdDev StdDiff PctReduction VarianceRatio",
            strata.tables.at("StdDiff"));
}

TEST(Tables, ColumnsFollowTheWeightAndTheDisplayedRows) {
  // grp is in the CLASS statement that define() puts before these statements, so the assessed list
  // holds no continuous variable.
  const Defined none = define(" assess var=(grp) / varinfo weight=none stdbinvar=no;");
  EXPECT_EQ(
      "| Obs TreatedFreq TreatedMean TreatedStdDev TreatedMin TreatedMax ControlFreq ControlMean ControlStdDev "
      "ControlMin ControlMax MeanDiff",
      none.tables.at("PSInfo"));
  // Only a CLASS covariate displayed: VarInfo ends each block at the standard deviation.
  EXPECT_EQ(
      "_TreatedEnd=TreatedStdDev _ControlEnd=ControlStdDev | Variable Obs TreatedN TreatedMean "
      "TreatedStdDev ControlN ControlMean ControlStdDev MeanDiff",
      none.tables.at("VarInfo"));
  EXPECT_EQ("_allObs=0 _allObsCont=1 | Variable Obs MeanDiff StdDev StdDiff PctReduction VarianceRatio",
            none.tables.at("StdDiff"));
  const Defined allobs = define(" strata; assess / stddev=pooled(allobs=no);");
  EXPECT_EQ("_allObs=0 _allObsCont=0 | Variable Obs MeanDiff StdDev StdDiff PctReduction VarianceRatio",
            allobs.tables.at("StdDiff"));
  // Compared with the default layout in the test above, allobs=no adds StdDev between MeanDiff and
  // StdDiff.
  EXPECT_EQ("| Variable StratumIndex MeanDiff StdDev StdDiff PctReduction VarianceRatio StratumWeight",
            allobs.tables.at("StrataStdDiff"));
}

// The footnote of StdDiff and StrataStdDiff names the standard deviation that divides the
// differences under every STDDEV= setting, and says when those of CLASS covariates are not
// divided at all.
TEST(Tables, TheStandardizedDifferencesSayWhatDividesThem) {
  const std::string pooled_all =
      "the pooled standard deviation of all observations (the square root of the mean of the treated and the "
      "control variance)";
  const std::string treated_all = "the standard deviation of the treated units of all observations";
  const std::string pooled_own =
      "the pooled standard deviation of each row's own observations (the square root of the mean of its treated "
      "and control variance)";
  const std::string treated_own = "the standard deviation of each row's own treated units";
  // This tail brings its own semicolon and full stop, so the cases that use it add no "." of their
  // own.
  const std::string classes = "; those of classification variables are not standardized.";
  const struct Case {
    std::string assess, note;
  } cases[] = {
      {"assess var=(age);", "Differences are standardized by " + pooled_all + "."},
      {"assess var=(age) / stddev=pooled;", "Differences are standardized by " + pooled_all + "."},
      {"assess var=(age) / stddev=treated;", "Differences are standardized by " + treated_all + "."},
      {"assess var=(age) / stddev=pooled(allobs=no);", "Differences are standardized by " + pooled_own + "."},
      {"assess var=(age) / stddev=treated(allobs=no);", "Differences are standardized by " + treated_own + "."},
      {"assess var=(age grp) / stdbinvar=no;",
       "Differences of continuous variables are standardized by " + pooled_all + classes},
      {"assess var=(age grp) / stddev=treated(allobs=no) stdbinvar=no;",
       "Differences of continuous variables are standardized by " + treated_own + classes},
      {"assess var=(age grp) / stddev=treated;", "Differences are standardized by " + treated_all + "."},
  };
  for (const Case &c : cases) {
    // The strata statement is there so that StrataStdDiff is made as well as StdDiff; both must
    // carry the same note.
    define(" strata; " + c.assess, [&](qrn_state &s) {
      for (void *table : {s.output.tables.stddiff, s.output.tables.stratastddiff}) {
        const zuv::DataObject *d = zuv::output_state().find<zuv::DataObject>(table);
        ASSERT_NE(nullptr, d) << c.assess;
        EXPECT_EQ(c.note, zuv::dynamic_text(d->dynamic, "_StdDevNote")) << c.assess;
      }
    });
  }
}

TEST(Tables, TopListsAndTheirIdColumns) {
  define(" id i1 i2; assess / nlargestwgt=3;", [](qrn_state &s) {
    // ATT weights: only the control block, after the weight type.
    EXPECT_EQ("_WgtType=ATT Weight | ControlObs C_i1 C_i2 ControlWgt ControlScaledWgt",
              table_text(s.output.tables.largestwgt));
    // Filled by each column() call below, so it has to be compared before the next call overwrites
    // it.
    const void *at = nullptr;
    const zuv::OutputColumn *c = column(s.output.tables.largestwgt, "C_i2", &at);
    ASSERT_NE(nullptr, c);
    EXPECT_FALSE(c->is_char);
    // The column name is built from the ID variable, while the template column is the general
    // ControlID; the variable's own name travels in _idControl.
    EXPECT_EQ("ControlID", c->template_column);
    // The slot follows the position in the ID list, not the count of numeric variables: i2 is the
    // first numeric one but second in the list, hence index 1.
    EXPECT_EQ(static_cast<const void *>(s.weights.idnum2 + 1), at);  // byte offset 8 of the number block
    EXPECT_EQ("i2", zuv::dynamic_text(c->dynamic, "_idControl"));
    c = column(s.output.tables.largestwgt, "C_i1", &at);
    ASSERT_NE(nullptr, c);
    EXPECT_TRUE(c->is_char);
    EXPECT_EQ(static_cast<const void *>(s.weights.idtext2), at);
    EXPECT_EQ(2, c->length);
  });
  // ATE weights fill both blocks, where the ATT run above has the control block alone.
  const Defined ate = define(" id i1; assess / weight=atewgt(stabilize=yes) nlargestwgt=2;");
  EXPECT_EQ(
      "_WgtType=Stabilized ATE Weight | TreatedObs T_i1 TreatedWgt TreatedScaledWgt ControlObs C_i1 ControlWgt "
      "ControlScaledWgt",
      ate.tables.at("LargestWgtObs"));
  EXPECT_EQ("| ControlObs MatchedTreated", define(" match method=replace nmatchmost=2;").tables.at("MatchMostObs"));
  EXPECT_EQ("| TreatedObs MatchedControl",
            define(" match method=varratio(kmax=3) nmatchmost=2;").tables.at("MatchMostObs"));
  // Full matching yields both pairs of columns, treated first; method=replace gives the control
  // pair alone and varratio the treated pair alone.
  EXPECT_EQ("| TreatedObs MatchedControl ControlObs MatchedTreated",
            define(" match method=full(kmax=3) nmatchmost=2;").tables.at("MatchMostObs"));
}

TEST(Tables, SlotsTheWritersFill) {
  define(" strata; assess var=(age) / varinfo;", [](qrn_state &s) {
    const void *at = nullptr;
    ASSERT_NE(nullptr, column(s.output.tables.psinfo, "Obs", &at));
    EXPECT_EQ(static_cast<const void *>(s.output.charslots.row_sample), at);
    EXPECT_EQ(s.output.optwidth, column(s.output.tables.psinfo, "Obs", &at)->length);
    ASSERT_NE(nullptr, column(s.output.tables.psinfo, "MeanDiff", &at));
    // 12 is the place of MeanDiff among the numeric columns of kPsInfo counted from 0: TreatedFreq
    // is 0, ControlFreq 6, ControlMax 11. Obs is text and takes no number slot.
    EXPECT_EQ(static_cast<const void *>(&s.output.rowslots[12]), at);
    // Every StratumIndex column is bound to the one stratum slot.
    column(s.output.tables.stratavarinfo, "StratumIndex", &at);
    EXPECT_EQ(static_cast<const void *>(&s.output.outvars.val_stratum), at);
    column(s.output.tables.stratastddiff, "StratumIndex", &at);
    EXPECT_EQ(static_cast<const void *>(&s.output.outvars.val_stratum), at);
    const zuv::OutputColumn *lower = column(s.output.tables.stratainfo, "LowerPS", &at);
    ASSERT_NE(nullptr, lower);
    EXPECT_EQ(8, lower->format.width);
    EXPECT_EQ(3, lower->format.decimals);
    const zuv::OutputColumn *var = column(s.output.tables.varinfo, "Variable", &at);
    ASSERT_NE(nullptr, var);
    EXPECT_EQ(static_cast<const void *>(s.output.charslots.row_var), at);
    // The declared length must agree with the width kept in the balance state, as with Obs and
    // optwidth above.
    EXPECT_EQ(s.balance.namewidth, var->length);
  });
}

}  // namespace
