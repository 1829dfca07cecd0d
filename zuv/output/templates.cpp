/*
 * Holds the fixed templates of the procedure's tables and finds them by path. The list is built on
 * the first lookup by make_templates, which uses small builders for the shapes that several tables
 * share. The templates are tied to the data by strings alone: column names, span members and
 * dynamic variables must be spelled as the tables spell them. A name that matches nothing raises
 * no error here; the lookup gives null or the span finds no column.
 */
#include "zuv/output/templates.h"

namespace zuv {
namespace {

// These formats are shared by several tables below, so a change to one shows in each table that
// uses it.
const NumberFormat kCount{kFormatBestFit, 8, -1};
const NumberFormat kObs{kFormatInteger, 8, -1};
const NumberFormat kStat{-1, 10, 4};                // means, deviations, differences of scores
const NumberFormat kValue{kFormatBestFit, 10, -1};  // statistics of covariates on any scale
const NumberFormat kPercent{-1, 8, 2};

// The side is a prefix of the column names: "Treated" with "Freq" gives TreatedFreq. The count is
// headed N whatever its column is called.
std::vector<ColumnTemplate> group_columns(const std::string &side, const std::string &n_name,
                                          const NumberFormat &stat) {
  return {{side + n_name, "N", "", kCount},    {side + "Weight", "Weight", "", kValue},
          {side + "Mean", "Mean", "", stat},   {side + "StdDev", "Standard Deviation", "", stat},
          {side + "Min", "Minimum", "", stat}, {side + "Max", "Maximum", "", stat}};
}

// Must name the same columns as group_columns. A span covers consecutive members, so a name left
// out here would end the run at the column before it.
std::vector<std::string> group_members(const std::string &side, const std::string &n_name) {
  return {side + n_name, side + "Weight", side + "Mean", side + "StdDev", side + "Min", side + "Max"};
}

// Columns of the tables that compare the treated and control groups side by side.
OutputTemplate group_table(std::string path, std::string title, std::vector<ColumnTemplate> lead,
                           const std::string &n_name, const NumberFormat &stat, bool end_vars) {
  OutputTemplate t{std::move(path), std::move(title), std::move(lead), {}, {}, {}};
  for (auto side : {std::string("Treated"), std::string("Control")}) {
    for (ColumnTemplate &c : group_columns(side, n_name, stat)) t.columns.push_back(std::move(c));
  }
  // MeanDiff follows both groups and is a member of neither span, so it stands without a spanning
  // header.
  t.columns.push_back({"MeanDiff", "Mean Difference", "", stat});
  // The heading is the text of _TrtLevel, and an empty text drops the span. Without an end
  // variable the run goes on to the last consecutive member, TreatedMax when all six columns are
  // present.
  t.spans.push_back({"", "_TrtLevel", group_members("Treated", n_name), end_vars ? "_TreatedEnd" : ""});
  t.spans.push_back({"", "_CntlLevel", group_members("Control", n_name), end_vars ? "_ControlEnd" : ""});
  return t;
}

// The lead columns come first and these five follow. A caller may append more to the result, as
// the stratum table does with its weight.
OutputTemplate stddiff_table(std::string path, std::string title, std::vector<ColumnTemplate> lead) {
  OutputTemplate t{std::move(path), std::move(title), std::move(lead), {}, {}, {}};
  t.columns.push_back({"MeanDiff", "Mean Difference", "", kStat});
  t.columns.push_back({"StdDev", "Standard Deviation", "", kStat});
  t.columns.push_back({"StdDiff", "Standardized Difference", "", kStat});
  t.columns.push_back({"PctReduction", "Percent Reduction", "", kPercent});
  t.columns.push_back({"VarianceRatio", "Variance Ratio", "", kStat});
  return t;
}

// The treated and control blocks of the top lists.
OutputTemplate top_table(std::string path, std::string title, bool weights) {
  OutputTemplate t{std::move(path), std::move(title), {}, {}, {}, {}};
  for (auto [side, level] : {std::pair{std::string("Treated"), std::string("_TrtLevel")},
                             std::pair{std::string("Control"), std::string("_CntlLevel")}}) {
    // Several ID columns may fall under one member name, because a span also matches the template
    // column that a data column names.
    std::vector<std::string> members = {side + "Obs", side + "ID"};
    t.columns.push_back({side + "Obs", "Observation", "", kObs});
    // Each ID column is headed by its ID variable's name, which the column carries.
    t.columns.push_back({side + "ID", "ID", "_id" + side, {}});
    if (weights) {
      const std::string wgt = side + "Wgt", scaled = side + "ScaledWgt";
      t.columns.push_back({wgt, "Weight", "", kStat});
      // The header variable is _TrtLevelWgt or _CntlLevelWgt. "Scaled Weight" shows when that
      // variable and the column's label are both empty.
      t.columns.push_back({scaled, "Scaled Weight", level + "Wgt", kStat});
      members.insert(members.end(), {wgt, scaled});
    } else {
      // The treated block counts matched controls and the control block matched treated, so the
      // name carries the opposite side and cannot be built from the prefix.
      const std::string count = side == "Treated" ? "MatchedControl" : "MatchedTreated";
      t.columns.push_back({count, side == "Treated" ? "Matched Controls" : "Matched Treated", "", kObs});
      members.push_back(count);
    }
    t.spans.push_back({"", level, members, ""});
  }
  return t;
}

std::vector<OutputTemplate> make_templates() {
  std::vector<OutputTemplate> all;
  // With no column templates, headers come from the column's label or name and formats from the
  // data alone.
  all.push_back({"Lumo.Quarnel.DataInfo", "Data Information", {}, {}, {}, {}});
  all.push_back({"Lumo.Quarnel.MatchInfo", "Matching Information", {}, {}, {}, {}});
  // The count columns are called Freq in this table and N in the next two; the name goes into both
  // the columns and the span members.
  all.push_back(group_table("Lumo.Quarnel.PSInfo", "Propensity Score Information", {{"Obs", "Observations", "", {}}},
                            "Freq", kStat, false));
  all.push_back(group_table("Lumo.Quarnel.VarInfo", "Variable Information",
                            {{"Variable", "Variable", "", {}}, {"Obs", "Observations", "", {}}}, "N", kValue, true));
  all.push_back(group_table("Lumo.Quarnel.StrataVarInfo", "Variable Information by Stratum",
                            {{"Variable", "Variable", "", {}}, {"StratumIndex", "Stratum", "", kObs}}, "N", kValue,
                            true));
  {
    OutputTemplate t{"Lumo.Quarnel.StrataInfo", "Strata Information", {}, {}, {}, {}};
    t.columns = {{"StratumIndex", "Stratum", "", kObs},         {"LowerPS", "Lower", "", {-1, 8, 3}},
                 {"UpperPS", "Upper", "", {-1, 8, 3}},          {"TreatedFreq", "Treated", "", kCount},
                 {"ControlFreq", "Control", "", kCount},        {"TotalFreq", "Total", "", kCount},
                 {"StratumWeight", "Stratum Weight", "", kStat}};
    // These headings are fixed texts, so they need no dynamic variable. The stratum number and the
    // stratum weight lie outside both runs.
    t.spans = {{"Propensity Score", "", {"LowerPS", "UpperPS"}, ""},
               {"Frequencies", "", {"TreatedFreq", "ControlFreq", "TotalFreq"}, ""}};
    all.push_back(std::move(t));
  }
  {
    OutputTemplate t = stddiff_table("Lumo.Quarnel.StdDiff", "Standardized Mean Differences",
                                     {{"Variable", "Variable", "", {}}, {"Obs", "Observations", "", {}}});
    // The first note consists wholly of the variable's text and vanishes when that is unset; the
    // second has no variable and is shown each time. By its formula, d0 of -0.50 and d of 0.10
    // give 100 (0.50 - 0.10) / 0.50 = 80.
    t.footnotes = {{"_StdDevNote", "{}"},
                   {"",
                    "Percent Reduction is 100 (|d0| - |d|) / |d0| for the row's standardized difference d (its "
                    "difference where none is standardized) and d0 that of the All row: 0 where |d| is not "
                    "smaller than |d0|, so never negative, and empty where d0 is 0."}};
    all.push_back(std::move(t));
  }
  {
    OutputTemplate t = stddiff_table("Lumo.Quarnel.StrataStdDiff", "Standardized Mean Differences by Stratum",
                                     {{"Variable", "Variable", "", {}}, {"StratumIndex", "Stratum", "", kObs}});
    t.columns.push_back({"StratumWeight", "Stratum Weight", "", kStat});
    t.footnotes = {{"_StdDevNote", "{}"},
                   {"",
                    "Percent Reduction is 100 (|d0| - |d|) / |d0| for the stratum's standardized difference d (its "
                    "difference where none is standardized) and d0 that of the All row of the standardized mean "
                    "differences: 0 where |d| is not smaller than |d0|, so never negative, and empty where d0 is "
                    "0."}};
    all.push_back(std::move(t));
  }
  {
    OutputTemplate t = top_table("Lumo.Quarnel.LargestWgtObs", "Observations with the Largest Weights", true);
    t.captions = {{"_WgtType", "{}"}};
    all.push_back(std::move(t));
  }
  all.push_back(top_table("Lumo.Quarnel.MatchMostObs", "Observations Matched Most Often", false));
  return all;
}

}  // namespace

// An exact name wins even over a template column listed earlier, hence two passes. The pointer
// refers into columns, so it holds only while that vector is unchanged.
const ColumnTemplate *OutputTemplate::column(std::string_view name, std::string_view template_column) const {
  for (const ColumnTemplate &c : columns) {
    if (c.name == name) return &c;
  }
  if (template_column.empty()) return nullptr;
  for (const ColumnTemplate &c : columns) {
    if (c.name == template_column) return &c;
  }
  return nullptr;
}

const OutputTemplate *find_template(std::string_view path) {
  // Built once, on the first call, and not changed afterwards, so the pointers handed out stay
  // good until the program ends.
  static const std::vector<OutputTemplate> templates = make_templates();
  for (const OutputTemplate &t : templates) {
    if (t.path == path) return &t;
  }
  return nullptr;
}

}  // namespace zuv
