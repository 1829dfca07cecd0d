// The tables' definitions and their writers hold one contract: every number column the
// definition binds is written, and shows the statistic its name says. Each case defines the
// tables of a run, plants a distinct number for every statistic of the state, runs the writers
// and reads each row back by column name; a column bound to the wrong slot, or a statistic
// written to another column's slot, shows a number the column does not stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/options.h"
#include "frame/parsectl.h"
#include "frame/tables.h"
#include "report/psinfo.h"
#include "report/stddiff_table.h"
#include "report/stratainfo.h"
#include "report/topobs.h"
#include "report/varinfo.h"
#include "state/runpool.h"
#include "state/state.h"
#include "state/vecslots.h"
#include "tests/frame/frame_fixture.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/step.h"

namespace {

using nlohmann::json;
using Row = std::map<std::string, json>;  // cells by column name

const json kBlank = "_";  // a cell the row has no statistic for

// What a statistic of sample k (or stratum k) and statistic slot j (or CLASS covariate j) is
// planted as: distinct for every field, sample and slot.
enum Field {
  kMeanCtl = 1,
  kMeanTrt,
  kSdCtl,
  kSdTrt,
  kDivisor,
  kMeanDiff,
  kMinCtl,
  kMinTrt,
  kMaxCtl,
  kMaxTrt,
  kRatioCtl,  // the CLASS covariates' variances, of which only the ratio shows
  kRatioTrt,
};
double planted(int k, int j, Field f) { return 1000.0 * (k + 1) + 100.0 * (j + 1) + static_cast<int>(f); }
// Standardized differences fall from sample to sample, so that each reduction is positive.
double planted_sdiff(int k, int j) { return 0.5 * (j + 1) * (4 - k); }
// Shares lie between 0 and 1.
double planted_share(int k, int j, bool treated) { return 0.1 * (k + 1) + 0.01 * (j + 1) + (treated ? 0.005 : 0); }
// The frequencies and sums of weights of a sample or stratum, a stratum's weight.
double planted_freq(int k, bool treated) { return 10.0 * (k + 1) + (treated ? 2 : 1); }
double planted_wsum(int k, bool treated) { return 10.0 * (k + 1) + (treated ? 4 : 3); }
double planted_stratum_weight(int t) { return 10.0 * (t + 1) + 5; }
double sq(double x) { return x * x; }

void plant_sample(qrn_sampblock &b, int k, int nstat, int ncls) {
  b.n_ctl = planted_freq(k, false), b.n_trt = planted_freq(k, true);
  b.w_ctl = planted_wsum(k, false), b.w_trt = planted_wsum(k, true);
  for (int j = 0; j < nstat; ++j) {
    b.mean_ctl[j] = planted(k, j, kMeanCtl), b.mean_trt[j] = planted(k, j, kMeanTrt);
    b.var_ctl[j] = sq(planted(k, j, kSdCtl)), b.var_trt[j] = sq(planted(k, j, kSdTrt));
    b.sd[j] = planted(k, j, kDivisor);
    b.mdiff[j] = planted(k, j, kMeanDiff);
    b.sdiff[j] = planted_sdiff(k, j);
    b.min_ctl[j] = planted(k, j, kMinCtl), b.min_trt[j] = planted(k, j, kMinTrt);
    b.max_ctl[j] = planted(k, j, kMaxCtl), b.max_trt[j] = planted(k, j, kMaxTrt);
  }
  for (int c = 0; c < ncls; ++c) {
    b.cls_p_ctl[c] = planted_share(k, c, false), b.cls_p_trt[c] = planted_share(k, c, true);
    b.cls_var_ctl[c] = planted(k, c, kRatioCtl), b.cls_var_trt[c] = planted(k, c, kRatioTrt);
    b.cls_sd[c] = planted(k, c, kDivisor);
    b.cls_mdiff[c] = planted(k, c, kMeanDiff);
    b.cls_sdiff[c] = planted_sdiff(k, c);
  }
}

// Per stratum t the same plan, stratum t standing in the place of sample t.
void plant_strata(qrn_sampstats &s, int nstrata, int nstat, int ncls) {
  for (int t = 0; t < nstrata; ++t) {
    s.str_total[qrn_strt_n_ctl][t] = planted_freq(t, false), s.str_total[qrn_strt_n_trt][t] = planted_freq(t, true);
    s.str_total[qrn_strt_n_ctl2][t] = planted_wsum(t, false), s.str_total[qrn_strt_n_trt2][t] = planted_wsum(t, true);
    s.str_total[qrn_strt_weight][t] = planted_stratum_weight(t);
    for (int j = 0; j < nstat; ++j) {
      s.str_stat[qrn_strs_mean_ctl][j][t] = planted(t, j, kMeanCtl);
      s.str_stat[qrn_strs_mean_trt][j][t] = planted(t, j, kMeanTrt);
      s.str_stat[qrn_strs_var_ctl][j][t] = sq(planted(t, j, kSdCtl));
      s.str_stat[qrn_strs_var_trt][j][t] = sq(planted(t, j, kSdTrt));
      s.str_stat[qrn_strs_min_ctl][j][t] = planted(t, j, kMinCtl);
      s.str_stat[qrn_strs_min_trt][j][t] = planted(t, j, kMinTrt);
      s.str_stat[qrn_strs_max_ctl][j][t] = planted(t, j, kMaxCtl);
      s.str_stat[qrn_strs_max_trt][j][t] = planted(t, j, kMaxTrt);
      s.str_stat[qrn_strs_sd][j][t] = planted(t, j, kDivisor);
      s.str_stat[qrn_strs_mdiff][j][t] = planted(t, j, kMeanDiff);
      s.str_stat[qrn_strs_sdiff][j][t] = planted_sdiff(t + 1, j);
    }
    for (int c = 0; c < ncls; ++c) {
      s.str_cls[qrn_strc_p_ctl][c][t] = planted_share(t, c, false);
      s.str_cls[qrn_strc_p_trt][c][t] = planted_share(t, c, true);
      s.str_cls[qrn_strc_var_ctl][c][t] = sq(planted(t, c, kSdCtl));
      s.str_cls[qrn_strc_var_trt][c][t] = sq(planted(t, c, kSdTrt));
      s.str_cls[qrn_strc_sd][c][t] = planted(t, c, kDivisor);
      s.str_cls[qrn_strc_mdiff][c][t] = planted(t, c, kMeanDiff);
      s.str_cls[qrn_strc_sdiff][c][t] = planted_sdiff(t + 1, c);
    }
  }
}

// The group a writer sees: every statistic usable, every displayed CLASS covariate with two
// levels.
void plant_group(qrn_state &s) {
  s.group.clsbin = s.balance.nclsdisp > 0 ? qrn_run_ints(&s.run, s.balance.nclsdisp) : nullptr;
  for (int32_t c = 0; c < s.balance.nclsdisp; ++c) s.group.clsbin[c] = 1;
  const int nstat = s.statvec.veclen, ncls = s.balance.nclsdisp;
  for (int k = 0; k < qrn_nsamples; ++k) plant_sample(s.statvec.samp.sample[k], k, nstat, ncls);
}

// The balance tables' entries in row order: the scores when shown, the continuous covariates,
// the CLASS covariates; a value entry names its statistic slot, a CLASS entry its covariate.
struct Entry {
  bool value;
  int index;
};

std::vector<Entry> entries(const qrn_state &s) {
  std::vector<Entry> out;
  if (s.balance.psshown > 0) out.push_back({true, qrn_vec_ps_slot(&s.statvec)});
  if (s.balance.lpsshown) out.push_back({true, qrn_vec_lps_slot(&s.statvec)});
  for (int32_t i = 0; i < s.balance.ncontdisp; ++i) out.push_back({true, s.balance.contdispindex[i]});
  for (int32_t c = 0; c < s.balance.nclsdisp; ++c) out.push_back({false, c});
  return out;
}

const json *find(const json &nodes, const std::string &name) {
  for (const auto &node : nodes) {
    if (node.value("kind", "") == "table" && node.value("name", "") == name) return &node;
    if (node.contains("children")) {
      if (const json *inner = find(node["children"], name)) return inner;
    }
  }
  return nullptr;
}

// The number cells of a table's rows by column name; its text columns are left out.
std::vector<Row> number_rows(const json &tree, const std::string &table) {
  const json *t = find(tree, table);
  if (t == nullptr) return {};
  std::vector<Row> out;
  for (const auto &row : (*t)["rows"]) {
    Row cells;
    for (size_t c = 0; c < (*t)["columns"].size(); ++c) {
      const std::string name = (*t)["columns"][c]["name"];
      if (name != "Obs" && name != "Variable") cells[name] = row[c];
    }
    out.push_back(cells);
  }
  return out;
}

// Every row and cell against what its column stands for: a column the table has and the
// expectation lacks fails as surely as a wrong number.
void expect_rows(const std::vector<Row> &want, const json &tree, const std::string &table) {
  const std::vector<Row> got = number_rows(tree, table);
  ASSERT_EQ(want.size(), got.size()) << table;
  for (size_t i = 0; i < want.size(); ++i) {
    for (const auto &[column, cell] : got[i]) {
      const auto expected = want[i].find(column);
      if (expected == want[i].end()) {
        ADD_FAILURE() << table << " row " << i << ": column " << column << " is not expected";
      } else if (expected->second.is_number() && cell.is_number()) {
        EXPECT_DOUBLE_EQ(expected->second.get<double>(), cell.get<double>()) << table << " row " << i << " " << column;
      } else {
        EXPECT_EQ(expected->second, cell) << table << " row " << i << " " << column;
      }
    }
    for (const auto &[column, cell] : want[i]) {
      EXPECT_TRUE(got[i].count(column)) << table << " row " << i << ": no column " << column;
    }
  }
}

// Defines the tables of the statements, has plant fill the state and write, and gives the
// step's output tree.
json run_writers(const std::string &statements, const std::function<void(qrn_state &)> &plant_and_write) {
  frame_test::FrameHost host;
  const auto state = std::make_unique<qrn_state>();
  zuv::Step &step = host.run(
      [&] {
        zparseinit();
        qrn_parse_options(state.get());
        qrn_define_tables(state.get());
        plant_group(*state);
        plant_and_write(*state);
      },
      "proc quarnel data=frame.study; class treat grp; psmodel treat = age educ grp;" + statements);
  EXPECT_FALSE(step.failed()) << statements << ": " << frame_test::message_list(step);
  return zuv::export_output_tree(step);
}

double ratio(double vt, double vc) { return vt / vc; }
double reduction(double all, double z) { return (std::fabs(all) - std::fabs(z)) * 100.0 / std::fabs(all); }

// One group's cells of a VarInfo row.
struct Side {
  json n, weight;
  double mean;
  json sd, min, max;
};

// A value entry's side, from the statistics of sample or stratum k.
Side value_side(int k, int j, bool treated, json n, json weight) {
  return {n,
          weight,
          planted(k, j, treated ? kMeanTrt : kMeanCtl),
          planted(k, j, treated ? kSdTrt : kSdCtl),
          planted(k, j, treated ? kMinTrt : kMinCtl),
          planted(k, j, treated ? kMaxTrt : kMaxCtl)};
}

// A CLASS covariate's side: its share and the spread given, no range.
Side class_side(int k, int c, bool treated, json n, json weight, double sd) {
  return {n, weight, planted_share(k, c, treated), sd, kBlank, kBlank};
}

double share_sd(int k, int c, bool treated) {
  const double p = planted_share(k, c, treated);
  return std::sqrt(p * (1 - p));
}

Row varinfo_row(const Side &trt, const Side &ctl) {
  return {{"TreatedN", trt.n},
          {"TreatedWeight", trt.weight},
          {"TreatedMean", trt.mean},
          {"TreatedStdDev", trt.sd},
          {"TreatedMin", trt.min},
          {"TreatedMax", trt.max},
          {"ControlN", ctl.n},
          {"ControlWeight", ctl.weight},
          {"ControlMean", ctl.mean},
          {"ControlStdDev", ctl.sd},
          {"ControlMin", ctl.min},
          {"ControlMax", ctl.max},
          {"MeanDiff", trt.mean - ctl.mean}};
}

// ATE weights, no matching, no strata: the samples All, Region and Weighted (blocks 0, 1, 3).
TEST(TableSlots, SampleTablesShowEachStatisticUnderItsOwnColumn) {
  const int blocks[] = {0, 1, 3};
  // The score ranges of All and Region: control min, max, treated min, max.
  const double ranges[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  std::vector<Entry> shown;
  int ps = -1;
  const json tree = run_writers(" assess var=(age grp) / varinfo weight=atewgt nlargestwgt=2;", [&](qrn_state &s) {
    shown = entries(s);
    ps = qrn_vec_ps_slot(&s.statvec);
    qrn_sampstats &ss = s.statvec.samp;
    std::copy(ranges[0], ranges[0] + 4, ss.psr_all);
    std::copy(ranges[1], ranges[1] + 4, ss.psr_region);
    qrn_toplist &top = s.weights.toplist;
    top.top_n = 2;
    for (int i = 0; i < 2; ++i) {
      top.top_obs_trt[i] = 11 + i, top.top_obs_ctl[i] = 21 + i;
      top.top_val_trt[i] = 8 - i, top.top_val_ctl[i] = 6 - i;
    }
    s.group.scores.wscale_trt = 2, s.group.scores.wscale_ctl = 4;
    qrn_table_psinfo(&s.input, &s.match, &s.weights, &s.statvec, &s.group, &s.output);
    qrn_table_varinfo(&s.input, &s.match, &s.weights, &s.balance, &s.statvec, &s.group, &s.output);
    qrn_table_stddiff(&s.input, &s.match, &s.weights, &s.balance, &s.statvec, &s.group, &s.output);
    qrn_table_largestwgt(&s.input, &s.group, &s.weights, &s.output);
  });
  // age and grp, after the score when it is shown: rows of both kinds.
  ASSERT_EQ(1, std::count_if(shown.begin(), shown.end(), [](const Entry &e) { return !e.value; }));
  ASSERT_LT(1u, shown.size());

  // PSInfo: the score's statistics; All and Region take their ranges from the kept ranges, only
  // the Weighted row has weights.
  std::vector<Row> psinfo;
  for (int k : blocks) {
    const bool weighted = k == 3;
    const auto side = [&](bool treated) {
      Side v = value_side(k, ps, treated, planted_freq(k, treated), weighted ? json(planted_wsum(k, treated)) : kBlank);
      if (!weighted) v.min = ranges[k][treated ? 2 : 0], v.max = ranges[k][treated ? 3 : 1];
      return v;
    };
    Row row = varinfo_row(side(true), side(false));
    for (const char *g : {"Treated", "Control"}) {
      row[std::string(g) + "Freq"] = row[std::string(g) + "N"];
      row.erase(std::string(g) + "N");
    }
    psinfo.push_back(row);
  }
  expect_rows(psinfo, tree, "PSInfo");

  // VarInfo and StdDiff: each entry in each sample; only sample All shows the divisor of the
  // differences, every other the reduction from All's.
  std::vector<Row> varinfo, stddiff;
  for (const Entry &e : shown) {
    const int j = e.index;
    for (int k : blocks) {
      const auto side = [&](bool treated) {
        const json n = planted_freq(k, treated), w = k == 3 ? json(planted_wsum(k, treated)) : kBlank;
        return e.value ? value_side(k, j, treated, n, w) : class_side(k, j, treated, n, w, share_sd(k, j, treated));
      };
      varinfo.push_back(varinfo_row(side(true), side(false)));
      const double vt = e.value ? sq(planted(k, j, kSdTrt)) : planted(k, j, kRatioTrt);
      const double vc = e.value ? sq(planted(k, j, kSdCtl)) : planted(k, j, kRatioCtl);
      stddiff.push_back({{"MeanDiff", planted(k, j, kMeanDiff)},
                         {"StdDev", k == 0 ? json(planted(k, j, kDivisor)) : kBlank},
                         {"StdDiff", planted_sdiff(k, j)},
                         {"PctReduction", k == 0 ? kBlank : json(reduction(planted_sdiff(0, j), planted_sdiff(k, j)))},
                         {"VarianceRatio", ratio(vt, vc)}});
    }
  }
  expect_rows(varinfo, tree, "VarInfo");
  expect_rows(stddiff, tree, "StdDiff");

  // LargestWgtObs: both lists side by side, the scaled weights divided by each group's scale.
  expect_rows({{{"TreatedObs", 11},
                {"TreatedWgt", 8},
                {"TreatedScaledWgt", 4},
                {"ControlObs", 21},
                {"ControlWgt", 6},
                {"ControlScaledWgt", 1.5}},
               {{"TreatedObs", 12},
                {"TreatedWgt", 7},
                {"TreatedScaledWgt", 3.5},
                {"ControlObs", 22},
                {"ControlWgt", 5},
                {"ControlScaledWgt", 1.25}}},
              tree, "LargestWgtObs");
}

// Two strata formed: StrataInfo, and the per-stratum rows of StrataVarInfo and StrataStdDiff,
// each from the statistics of its own stratum.
TEST(TableSlots, StrataTablesShowEachStatisticUnderItsOwnColumn) {
  constexpr int kStrata = 2;
  std::vector<Entry> shown;
  const json tree = run_writers(" strata nstrata=2; assess var=(age grp) / varinfo;", [&](qrn_state &s) {
    shown = entries(s);
    s.group.strata = kStrata;
    s.group.strataformed = 1;
    qrn_stratify &st = s.stratify;
    for (int k = 1; k <= kStrata; ++k) {
      st.strata_f64[qrn_strps_lo][k] = 0.25 * k, st.strata_f64[qrn_strps_hi][k] = 0.25 * k + 0.125;
      st.strata_n[qrn_strn_trt][k] = 30 + k, st.strata_n[qrn_strn_ctl][k] = 40 + k;
      st.strata_n[qrn_strn_all][k] = 70 + 2 * k;
    }
    plant_strata(s.statvec.samp, kStrata, s.statvec.veclen, s.balance.nclsdisp);
    qrn_table_stratainfo(&s.stratify, &s.statvec, &s.output);
    qrn_table_stratavarinfo(&s.input, &s.balance, &s.statvec, &s.group, &s.output);
    qrn_table_stratastddiff(&s.input, &s.balance, &s.statvec, &s.group, &s.output);
  });
  ASSERT_EQ(1, std::count_if(shown.begin(), shown.end(), [](const Entry &e) { return !e.value; }));
  ASSERT_LT(1u, shown.size());

  std::vector<Row> info;
  for (int k = 1; k <= kStrata; ++k) {
    info.push_back({{"StratumIndex", k},
                    {"LowerPS", 0.25 * k},
                    {"UpperPS", 0.25 * k + 0.125},
                    {"TreatedFreq", 30 + k},
                    {"ControlFreq", 40 + k},
                    {"TotalFreq", 70 + 2 * k},
                    {"StratumWeight", planted_stratum_weight(k - 1)}});
  }
  expect_rows(info, tree, "StrataInfo");

  // Without weights the strata tables have no weight columns; a CLASS covariate's spread is the
  // root of its stratum's variance.
  std::vector<Row> varinfo, stddiff;
  for (const Entry &e : shown) {
    const int j = e.index;
    for (int t = 0; t < kStrata; ++t) {
      const auto side = [&](bool treated) {
        const json n = planted_freq(t, treated), w = planted_wsum(t, treated);
        return e.value ? value_side(t, j, treated, n, w)
                       : class_side(t, j, treated, n, w, planted(t, j, treated ? kSdTrt : kSdCtl));
      };
      Row row = varinfo_row(side(true), side(false));
      row.erase("TreatedWeight"), row.erase("ControlWeight");
      row["StratumIndex"] = t + 1;
      varinfo.push_back(row);
      stddiff.push_back({{"StratumIndex", t + 1},
                         {"MeanDiff", planted(t, j, kMeanDiff)},
                         {"StdDiff", planted_sdiff(t + 1, j)},
                         {"PctReduction", reduction(planted_sdiff(0, j), planted_sdiff(t + 1, j))},
                         {"VarianceRatio", ratio(sq(planted(t, j, kSdTrt)), sq(planted(t, j, kSdCtl)))},
                         {"StratumWeight", planted_stratum_weight(t)}});
    }
  }
  expect_rows(varinfo, tree, "StrataVarInfo");
  expect_rows(stddiff, tree, "StrataStdDiff");
}

// Full matching: MatchMostObs shows how often each listed unit was matched, on both sides.
TEST(TableSlots, MatchMostObsShowsEachSideUnderItsOwnColumns) {
  const json tree = run_writers(" match method=full(kmax=3) nmatchmost=2;", [](qrn_state &s) {
    qrn_toplist &top = s.weights.toplist;
    top.top_n = 2;
    for (int i = 0; i < 2; ++i) {
      top.top_obs_trt[i] = 11 + i, top.top_obs_ctl[i] = 21 + i;
      top.top_val_trt[i] = 3 - i, top.top_val_ctl[i] = 9 - i;
    }
    qrn_table_matchmost(&s.input, &s.match, &s.weights, &s.output);
  });
  expect_rows({{{"TreatedObs", 11}, {"MatchedControl", 3}, {"ControlObs", 21}, {"MatchedTreated", 9}},
               {{"TreatedObs", 12}, {"MatchedControl", 2}, {"ControlObs", 22}, {"MatchedTreated", 8}}},
              tree, "MatchMostObs");
}

}  // namespace
