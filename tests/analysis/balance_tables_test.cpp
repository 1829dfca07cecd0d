// The balance tables of whole steps on LaLonde with R's scores: StdDiff against the independent
// differences, StrataInfo, StrataStdDiff and the stratum-weighted row of PSInfo against the
// independent strata, LargestWgtObs against the independent list; the rows a left-out or
// three-level covariate does not get and those a constant one keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "frame/procedure.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/scored_lalonde.h"
#include "tests/support/test_host.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/step.h"

namespace balance_tables_test {

namespace {

using analysis_test::AnalysisHost;
using nlohmann::json;

struct Step {
  json output;
  std::string messages;
};

// The data set is stored as WORK.lalonde, so the statements must read it under that name. The tree
// and the messages are taken out in the return statement, while the local host is still alive.
Step run(const std::string &csv, const std::string &statements) {
  AnalysisHost host;
  host.write("lalonde", csv);
  zuv::Step &step = host.run([] { qrn_main(); }, statements);
  return {zuv::export_output_tree(step), analysis_test::message_list(step)};
}

Step run_lalonde(const std::string &rest) {
  return run(
      analysis_test::lalonde_with_scores(),
      std::string(analysis_test::kScoredLalonde) + "; class treat; psdata treatvar=treat(treated='1') ps=ps; " + rest);
}

// Depth-first search, a node before its children, so the first match in document order wins. Null
// means that the tree has no such table, hence the ASSERT_NE before a result is used. The pointer
// leads into tree, so the Step has to stay alive as long as the pointer is in use.
const json *find(const json &tree, const std::string &name) {
  for (const auto &node : tree) {
    if (node.value("name", "") == name) return &node;
    if (node.contains("children")) {
      if (const json *inner = find(node["children"], name)) return inner;
    }
  }
  return nullptr;
}

// A table's rows as maps from column name to cell.
std::vector<std::map<std::string, json>> rows(const json &table) {
  // Cells are paired with columns by position and later looked up by name. The tests use at(),
  // which throws for a column the table lacks, so a renamed column can't pass unnoticed.
  std::vector<std::map<std::string, json>> out;
  for (const auto &row : table["rows"]) {
    std::map<std::string, json> cells;
    for (size_t c = 0; c < table["columns"].size(); ++c) cells[table["columns"][c]["name"]] = row[c];
    out.push_back(cells);
  }
  return out;
}

std::string trimmed(const json &cell) {
  std::string s = cell.get<std::string>();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Reads a fixture as text fields without its header line. The split is at bare commas, so quoted
// fields are not understood, and a file that can't be opened gives no rows.
std::vector<std::vector<std::string>> csv_rows(const std::string &name) {
  std::ifstream in(zuv::test::source_path("tests/fixtures/balance/" + name));
  std::vector<std::vector<std::string>> out;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string x; std::getline(s, x, ',');) f.push_back(x);
    // getline gives nothing after a last comma, so the empty last field is added by hand: a line
    // "a,b," yields three fields, and the field numbers stay in step with the header.
    if (!line.empty() && line.back() == ',') f.push_back("");
    out.push_back(f);
  }
  return out;
}

// The tolerance is relative, so an expected 0 asks for exactly 0. A missing cell is text and stops
// at the type check; that ASSERT leaves just this helper, and the calling test goes on to its next
// comparison.
void expect_rel(double expected, const json &cell, const std::string &what) {
  ASSERT_TRUE(cell.is_number()) << what << ": " << cell;
  EXPECT_LE(std::fabs(cell.get<double>() - expected), 1e-9 * std::fabs(expected)) << what;
}

// Ends after the slash so that a test can add its options. The six variables are the 6 in the row
// counts below.
const char kAssess[] = "assess var=(age educ married nodegree re74 re75) / ";

TEST(BalanceTables, StdDiffRowsOfEverySample) {
  std::map<std::string, std::vector<std::string>> expected;  // "case,var,sample"
  for (const auto &f : csv_rows("lalonde_stddiff.csv")) expected[f[0] + "," + f[1] + "," + f[2]] = f;
  for (const char *c : {"ate", "ownsd"}) {
    SCOPED_TRACE(c);
    const bool own = std::string(c) == "ownsd";
    const Step step =
        run_lalonde(std::string(kAssess) + (own ? "weight=atewgt stddev=pooled(allobs=no);" : "weight=atewgt;"));
    const json *table = find(step.output, "StdDiff");
    ASSERT_NE(nullptr, table) << step.messages;
    const auto got = rows(*table);
    ASSERT_EQ(6u * 3, got.size());
    const char *samples[] = {"all", "region", "weighted"};
    const char *labels[] = {"All", "Region", "Weighted"};
    // Rows come in threes per variable, in the order of samples: r = 7 is the second row of the
    // third variable, and 7 % 3 = 1 picks region.
    for (size_t r = 0; r < got.size(); ++r) {
      const auto &row = got[r];
      const std::string var = trimmed(row.at("Variable")), sample = samples[r % 3];
      SCOPED_TRACE(var + " " + sample);
      EXPECT_EQ(labels[r % 3], trimmed(row.at("Obs")));
      const auto &e = expected.at(std::string(c) + "," + var + "," + sample);
      const auto &e_all = expected.at(std::string(c) + "," + var + ",all");
      expect_rel(std::stod(e[3]), row.at("MeanDiff"), "MeanDiff");
      expect_rel(std::stod(e[4]), row.at("StdDiff"), "StdDiff");
      expect_rel(std::stod(e[5]), row.at("VarianceRatio"), "VarianceRatio");
      if (r % 3 == 0) {
        EXPECT_EQ("_", row.at("PctReduction"));
      } else {
        // The reduction compares absolute standardized differences and stops at 0: from 0.5 to 0.1
        // gives 80, while from 0.1 to 0.5 gives 0 and not a negative percentage.
        const double za = std::fabs(std::stod(e_all[4])), z = std::fabs(std::stod(e[4]));
        const double pct = za > z ? (za - z) * 100 / za : 0.0;
        EXPECT_NEAR(pct, row.at("PctReduction").get<double>(), 1e-9 * std::max(1.0, pct));
      }
      // With the shared standard deviation the value stands once, in the All row, and the other
      // samples show a missing cell; with allobs=no each sample has its own to show.
      if (r % 3 == 0 || own) {
        EXPECT_TRUE(row.at("StdDev").is_number());
      } else {
        EXPECT_EQ("_", row.at("StdDev"));
      }
    }
  }
}

TEST(BalanceTables, StrataInfoAndStrataStdDiffOfFiveStrata) {
  std::map<std::string, std::vector<std::string>> expected;  // "var,stratum" of the TOTAL case
  for (const auto &f : csv_rows("lalonde_strata.csv")) {
    if (f[0] == "total") expected[f[1] + "," + f[2]] = f;
  }
  const Step step = run_lalonde(std::string("strata nstrata=5; ") + kAssess + "varinfo;");
  const json *info = find(step.output, "StrataInfo");
  ASSERT_NE(nullptr, info) << step.messages;
  const auto strata = rows(*info);
  ASSERT_EQ(5u, strata.size());
  for (int k = 0; k < 5; ++k) {
    // Counts and weight belong to the stratum and not to a variable, so the fixture's rows for age
    // serve here. Its strata are numbered from 1, hence k + 1.
    const auto &e = expected.at("age," + std::to_string(k + 1));
    EXPECT_EQ(k + 1, strata[k].at("StratumIndex").get<double>());
    EXPECT_EQ(std::stod(e[4]), strata[k].at("TreatedFreq").get<double>());
    EXPECT_EQ(std::stod(e[3]), strata[k].at("ControlFreq").get<double>());
    EXPECT_EQ(std::stod(e[3]) + std::stod(e[4]), strata[k].at("TotalFreq").get<double>());
    expect_rel(std::stod(e[12]), strata[k].at("StratumWeight"), "StratumWeight");
    EXPECT_LT(strata[k].at("LowerPS").get<double>(), strata[k].at("UpperPS").get<double>());
    // Neighbouring strata may not even share an end point, so equal scores can't be split between
    // two of them.
    if (k > 0) {
      EXPECT_LT(strata[k - 1].at("UpperPS").get<double>(), strata[k].at("LowerPS").get<double>());
    }
  }
  const json *diffs = find(step.output, "StrataStdDiff");
  ASSERT_NE(nullptr, diffs) << step.messages;
  const auto got = rows(*diffs);
  ASSERT_EQ(6u * 5, got.size());
  for (const auto &row : got) {
    // StratumIndex is read as a double; without the cast to int the key would read "age,3.000000"
    // and match no fixture row.
    const std::string key =
        trimmed(row.at("Variable")) + "," + std::to_string(static_cast<int>(row.at("StratumIndex").get<double>()));
    SCOPED_TRACE(key);
    const auto &e = expected.at(key);
    expect_rel(std::stod(e[10]), row.at("MeanDiff"), "MeanDiff");
    expect_rel(std::stod(e[11]), row.at("StdDiff"), "StdDiff");
    // Fields 7 and 8 are the control and the treated variance. The ratio divides by the control
    // one, so a stratum with practically none must show a missing cell.
    if (std::stod(e[7]) > 1e-10) {
      expect_rel(std::stod(e[8]) / std::stod(e[7]), row.at("VarianceRatio"), "VarianceRatio");
    } else {
      EXPECT_EQ("_", row.at("VarianceRatio"));  // no spread among the controls
    }
    expect_rel(std::stod(e[12]), row.at("StratumWeight"), "StratumWeight");
  }
  const json *varinfo = find(step.output, "StrataVarInfo");
  ASSERT_NE(nullptr, varinfo);
  const auto vrows = rows(*varinfo);
  ASSERT_EQ(6u * 5, vrows.size());
  for (const auto &row : vrows) {
    const std::string key =
        trimmed(row.at("Variable")) + "," + std::to_string(static_cast<int>(row.at("StratumIndex").get<double>()));
    SCOPED_TRACE(key);
    const auto &e = expected.at(key);
    expect_rel(std::stod(e[6]), row.at("TreatedMean"), "TreatedMean");
    expect_rel(std::stod(e[5]), row.at("ControlMean"), "ControlMean");
    // The fixture holds variances, hence the square root. A treated variance of 0 is passed over,
    // so the cell is not checked in that case.
    if (std::stod(e[8]) > 0) expect_rel(std::sqrt(std::stod(e[8])), row.at("TreatedStdDev"), "TreatedStdDev");
  }
}

// The score's stratum-weighted row of PSInfo does not depend on whether ASSESS shows the
// score, only its logit, or is absent: the combination covers the score in every case.
TEST(BalanceTables, PSInfoStrataWeightedRowWhetherTheScoreIsShownOrNot) {
  std::map<std::string, std::vector<std::string>> expected;  // by group: mean, sd, min, max
  for (const auto &f : csv_rows("lalonde_strata_ps.csv")) expected[f[0]] = f;
  ASSERT_EQ(2u, expected.size());
  for (const char *assess : {"assess ps var=(age);", "assess lps var=(age);", ""}) {
    SCOPED_TRACE(assess);
    const Step step = run_lalonde(std::string("strata nstrata=5; ") + assess);
    const json *table = find(step.output, "PSInfo");
    ASSERT_NE(nullptr, table) << step.messages;
    const auto got = rows(*table);
    ASSERT_EQ(3u, got.size());
    const auto &row = got[2];
    EXPECT_EQ("Strata Weighted", trimmed(row.at("Obs")));
    double mean[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const std::string side = k == 0 ? "Treated" : "Control";
      const auto &e = expected.at(k == 0 ? "treated" : "control");
      EXPECT_EQ(5, row.at(side + "Freq").get<double>());  // the number of strata
      mean[k] = std::stod(e[1]);
      expect_rel(mean[k], row.at(side + "Mean"), side + "Mean");
      expect_rel(std::stod(e[2]), row.at(side + "StdDev"), side + "StdDev");
      expect_rel(std::stod(e[3]), row.at(side + "Min"), side + "Min");
      expect_rel(std::stod(e[4]), row.at(side + "Max"), side + "Max");
    }
    // Treated minus control, which is why the loop keeps both means; index 0 is the treated side.
    expect_rel(mean[0] - mean[1], row.at("MeanDiff"), "MeanDiff");
  }
}

// The fixture lists the five largest treated weights and then the five largest control weights, so
// table row r is checked against entries r and 5 + r. The two halves of a row share a rank and are
// not a matched pair. Weights and observation numbers are compared with the fixture exactly.
TEST(BalanceTables, LargestAteWeightsWithTheirObservations) {
  const Step step = run_lalonde("psweight weight=atewgt; assess var=(age) / weight=atewgt nlargestwgt=5;");
  const json *table = find(step.output, "LargestWgtObs");
  ASSERT_NE(nullptr, table) << step.messages;
  const auto got = rows(*table);
  ASSERT_EQ(5u, got.size());
  const auto expected = csv_rows("lalonde_largest.csv");
  ASSERT_EQ(10u, expected.size());
  for (int r = 0; r < 5; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(std::stod(expected[r][2]), got[r].at("TreatedObs").get<double>());
    EXPECT_EQ(std::stod(expected[r][3]), got[r].at("TreatedWgt").get<double>());
    EXPECT_EQ(std::stod(expected[5 + r][2]), got[r].at("ControlObs").get<double>());
    EXPECT_EQ(std::stod(expected[5 + r][3]), got[r].at("ControlWgt").get<double>());
  }
  // The largest weight as a fitted run gives it, to the fit's agreement with R.
  EXPECT_NEAR(40.077293812070096, got[0].at("TreatedWgt").get<double>(), 1e-12 * 40);
}

TEST(BalanceTables, ACovariateLeftOutOrOfThreeLevelsGetsNoRows) {
  // x, outside the model, has a missing value (left out of the group); race has three levels.
  std::stringstream in(analysis_test::lalonde_with_scores());
  std::string line, csv;
  std::getline(in, line);
  csv = line + ",x\n";
  // i counts data lines from 0, so the eighth observation gets the missing value while the others
  // cycle through 0, 1 and 2.
  for (int i = 0; std::getline(in, line); ++i) csv += line + "," + (i == 7 ? "." : std::to_string(i % 3)) + "\n";
  const Step step = run(csv,
                        "proc quarnel data=work.lalonde; class treat race;"
                        " psmodel treat(treated='1') = age educ race married nodegree re74 re75;"
                        " assess var=(x race age) / varinfo;");
  EXPECT_EQ("223 226", step.messages);
  for (const char *name : {"StdDiff", "VarInfo"}) {
    SCOPED_TRACE(name);
    const json *table = find(step.output, name);
    ASSERT_NE(nullptr, table);
    // A set, because a covariate has a row per sample; comparing it whole shows both that age is
    // there and that x and race are not.
    std::set<std::string> vars;
    for (const auto &row : rows(*table)) vars.insert(trimmed(row.at("Variable")));
    EXPECT_EQ((std::set<std::string>{"age"}), vars);
  }
}

TEST(BalanceTables, ATwoLevelClassCovariateWithAndWithoutStandardizing) {
  // The proportions are 35/185 = 0.1892 and 220/429 = 0.5128, so d is 0.3236. The spread averages
  // the two variances p(1 - p), without an n - 1 correction: (0.1534 + 0.2498) / 2 = 0.2016, whose
  // root is 0.4490. The standardized difference is then about 0.721.
  const double pt = 35.0 / 185, pc = 220.0 / 429;  // married among the treated and the controls
  const double d = std::fabs(pt - pc), sd = std::sqrt((pt * (1 - pt) + pc * (1 - pc)) / 2);
  for (const char *binvar : {"yes", "no"}) {
    SCOPED_TRACE(binvar);
    const Step step = run(analysis_test::lalonde_with_scores(),
                          std::string(analysis_test::kScoredLalonde) +
                              "; class treat married;"
                              " psdata treatvar=treat(treated='1') ps=ps; assess var=(married) / stdbinvar=" +
                              binvar + ";");
    const json *table = find(step.output, "StdDiff");
    ASSERT_NE(nullptr, table) << step.messages;
    const auto got = rows(*table);
    ASSERT_GE(got.size(), 2u);  // All, Region and the weighted sample
    const auto &all = got[0];
    // Absolute values, because the sign depends on which level of married the indicator stands
    // for. The variances need no such care: p(1 - p) is the same for p and 1 - p.
    EXPECT_NEAR(d, std::fabs(all.at("MeanDiff").get<double>()), 1e-12);
    if (std::string(binvar) == "yes") {
      EXPECT_NEAR(d / sd, std::fabs(all.at("StdDiff").get<double>()), 1e-12);
      EXPECT_NEAR(sd, all.at("StdDev").get<double>(), 1e-12);
      EXPECT_NEAR(pt * (1 - pt) / (pc * (1 - pc)), all.at("VarianceRatio").get<double>(), 1e-12);
    } else {
      // Without standardizing, the three cells built on variances are missing, while the
      // difference of proportions checked above remains.
      EXPECT_EQ("_", all.at("StdDiff"));
      EXPECT_EQ("_", all.at("StdDev"));
      EXPECT_EQ("_", all.at("VarianceRatio"));
      EXPECT_TRUE(got[1].at("PctReduction").is_number());  // from the raw differences
    }
  }
}

// Weights are 1/ps for the treated and 1/(1 - ps) for the controls: 0.25 gives 4, and 0.2 among
// the controls gives 1/0.8 = 1.25. The tied scores 0.25 and 0.5 are exact in binary, so the tied
// weights agree to the last bit.
TEST(BalanceTables, EqualLargestWeightsKeepTheEarlierObservations) {
  // Treated weights 2, 4, 4, 4 and control weights 2, 2, 1.25: a list of two keeps the first
  // two of the equal ones.
  const Step step =
      run("treat,ps\n1,0.5\n1,0.25\n1,0.25\n1,0.25\n0,0.5\n0,0.5\n0,0.2\n",
          "proc quarnel data=work.lalonde region=allobs; class treat; psdata treatvar=treat(treated='1') ps=ps;"
          " psweight weight=atewgt; assess ps / weight=atewgt nlargestwgt=2;");
  const json *table = find(step.output, "LargestWgtObs");
  ASSERT_NE(nullptr, table) << step.messages;
  const auto got = rows(*table);
  ASSERT_EQ(2u, got.size());
  // Observation numbers run over the whole data set, so the controls start at 5. Observation 4
  // weighs the same as 2 and 3 and must not push either out, as it would if an equal weight could
  // replace an entry.
  EXPECT_EQ(2.0, got[0].at("TreatedObs").get<double>());
  EXPECT_EQ(3.0, got[1].at("TreatedObs").get<double>());
  EXPECT_EQ(4.0, got[1].at("TreatedWgt").get<double>());
  EXPECT_EQ(5.0, got[0].at("ControlObs").get<double>());
  EXPECT_EQ(6.0, got[1].at("ControlObs").get<double>());
  EXPECT_EQ(2.0, got[1].at("ControlWgt").get<double>());
}

}  // namespace

namespace {

// A constant covariate is not left out: it has its rows, a zero difference and spread, and no
// standardized difference, percent reduction or variance ratio in any sample, even with each
// sample's own SD.
TEST(BalanceTables, AConstantCovariateKeepsItsRowsWithoutAStandardizedDifference) {
  for (const char *stddev : {"pooled", "pooled(allobs=no)"}) {
    SCOPED_TRACE(stddev);
    // k is 7 in each observation while x varies. Sums and means of such small integers are exact
    // in double, so the zero difference and zero spread below need no tolerance. With weight=none
    // there are two samples per covariate.
    const Step step =
        run("treat,p,x,k\n1,0.4,1,7\n1,0.6,3,7\n1,0.5,2,7\n0,0.3,0,7\n0,0.5,4,7\n0,0.45,1,7\n",
            std::string(
                "proc quarnel data=work.lalonde region=allobs; class treat; psdata treatvar=treat(treated='1') ps=p;"
                " assess var=(x k) / weight=none varinfo stddev=") +
                stddev + ";");
    EXPECT_EQ("", step.messages);
    const json *stddiff = find(step.output, "StdDiff");
    const json *varinfo = find(step.output, "VarInfo");
    ASSERT_NE(nullptr, stddiff) << step.messages;
    ASSERT_NE(nullptr, varinfo);
    const auto diffs = rows(*stddiff), infos = rows(*varinfo);
    ASSERT_EQ(4u, diffs.size());  // x and k, each All and Region
    ASSERT_EQ(4u, infos.size());
    for (size_t r = 2; r < 4; ++r) {
      SCOPED_TRACE(r);
      const auto &d = diffs[r];
      EXPECT_EQ("k", trimmed(d.at("Variable")));
      EXPECT_EQ(r == 2 ? "All" : "Region", trimmed(d.at("Obs")));
      EXPECT_EQ(0.0, d.at("MeanDiff").get<double>());
      // A zero spread is still a number and is shown as 0; the quotients below are what turn
      // missing. The Region row has a spread of its own only with allobs=no.
      if (r == 2 || std::string(stddev) != "pooled") {
        EXPECT_EQ(0.0, d.at("StdDev").get<double>());
      } else {
        EXPECT_EQ("_", d.at("StdDev"));
      }
      for (const char *c : {"StdDiff", "PctReduction", "VarianceRatio"}) EXPECT_EQ("_", d.at(c)) << c;
      const auto &v = infos[r];
      EXPECT_EQ("k", trimmed(v.at("Variable")));
      EXPECT_EQ(3.0, v.at("TreatedN").get<double>());
      EXPECT_EQ(3.0, v.at("ControlN").get<double>());
      for (const char *c : {"TreatedMean", "ControlMean", "TreatedMin", "TreatedMax", "ControlMin", "ControlMax"}) {
        EXPECT_EQ(7.0, v.at(c).get<double>()) << c;
      }
      EXPECT_EQ(0.0, v.at("TreatedStdDev").get<double>());
      EXPECT_EQ(0.0, v.at("ControlStdDev").get<double>());
      EXPECT_EQ(0.0, v.at("MeanDiff").get<double>());
    }
    EXPECT_EQ("x", trimmed(diffs[0].at("Variable")));
    EXPECT_TRUE(diffs[0].at("StdDiff").is_number());  // the varying covariate beside it is standardized
  }
}

}  // namespace

namespace {

// A top list whose side has no columns (ATT weights, REPLACE, VARRATIO) keeps no row alive:
// every row the table shows holds an entry in a block it has.
TEST(BalanceTables, TopListRowsOnlyForTheBlocksTheTableHas) {
  // One run and the table it must give. rows holds an observation number with its weight or match
  // count; a further column, such as ControlScaledWgt, is checked by name alone.
  struct Case {
    const char *name, *csv, *statements, *table;
    std::vector<std::string> columns;
    std::vector<std::vector<double>> rows;  // the first two cells of each row
  };
  const std::string head =
      "proc quarnel data=work.lalonde region=allobs; class treat; psdata treatvar=treat(treated='1') ps=ps;";
  // The lists ask for more rows than the shown side has units: 4 and 3 against two controls, 5
  // against two treated. In the first case the control weights are ps/(1 - ps): 0.5/0.5 = 1 and
  // 0.2/0.8 = 0.25. In the second the three treated are nearest to 0.45, so observation 4 has 3
  // matches, and the unused observation 5 still fills a row with 0.
  const Case cases[] = {
      {"att: four treated, two controls",
       "treat,ps\n1,0.5\n1,0.25\n1,0.4\n1,0.6\n0,0.5\n0,0.2\n",
       " psweight weight=attwgt; assess ps / weight=attwgt nlargestwgt=4;",
       "LargestWgtObs",
       {"ControlObs", "ControlWgt", "ControlScaledWgt"},
       {{5, 1.0}, {6, 0.25}}},
      {"replace: three treated, two controls",
       "treat,ps\n1,0.44\n1,0.45\n1,0.46\n0,0.45\n0,0.95\n",
       " match method=replace distance=ps; assess ps / nmatchmost=3;",
       "MatchMostObs",
       {"ControlObs", "MatchedTreated"},
       {{4, 3}, {5, 0}}},
      // Three controls for two treated units: the first takes 0.28 and 0.31 (cost 0.04 against 0.05).
      {"varratio: two treated, five controls",
       "treat,ps\n1,0.30\n1,0.60\n0,0.28\n0,0.31\n0,0.59\n0,0.63\n0,0.95\n",
       " match method=varratio(kmin=1 kmax=2) distance=ps; assess ps / nmatchmost=5;",
       "MatchMostObs",
       {"TreatedObs", "MatchedControl"},
       {{1, 2}, {2, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Step step = run(c.csv, head + c.statements);
    const json *table = find(step.output, c.table);
    ASSERT_NE(nullptr, table) << step.messages;
    std::vector<std::string> columns;
    for (const auto &col : (*table)["columns"]) columns.push_back(col["name"]);
    EXPECT_EQ(c.columns, columns);
    const auto &got = (*table)["rows"];
    // Asserted, because the loop indexes got by the expected rows. A row kept alive by the side
    // without columns would show up here as one too many.
    ASSERT_EQ(c.rows.size(), got.size()) << got.dump() << step.messages;
    for (size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(c.rows[r][0], got[r][0]) << got.dump();
      EXPECT_EQ(c.rows[r][1], got[r][1]) << got.dump();
    }
  }
}

}  // namespace

}  // namespace balance_tables_test
