// The output data set read back: every row its own observation's scores and weights, the
// rows OBS= keeps, the match ids and stratum numbers, and the Matched rows of StdDiff equal to
// the statistics of the pairs the data set lists; a step whose output fails leaves the data set
// of the step before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <signal.h>
#include <sys/resource.h>

#include <nlohmann/json.hpp>

#include "analysis/phases.h"
#include "base/services.h"
#include "frame/procedure.h"
#include "host/failure.h"
#include "host/missing.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/analysis/scored_lalonde.h"
#include "tests/support/test_host.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/step.h"

namespace outdata_test {

namespace {

using analysis_test::AnalysisHost;
using nlohmann::json;

struct Table {
  std::vector<std::string> head;
  std::vector<std::vector<std::string>> rows;
  size_t col(const std::string &name) const {
    return static_cast<size_t>(std::find(head.begin(), head.end(), name) - head.begin());
  }
  double num(size_t row, const std::string &name) const {
    const std::string &cell = rows[row][col(name)];
    return cell == "." || cell.empty() ? standard_missing() : std::stod(cell);
  }
};

Table read_csv(const std::string &path) {
  std::ifstream in(path);
  Table t;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    std::vector<std::string> row;
    std::stringstream f(line);
    for (std::string x; std::getline(f, x, ',');) row.push_back(x);
    if (first)
      t.head = row;
    else
      t.rows.push_back(row);
    first = false;
  }
  return t;
}

struct StepRun {
  Table out;
  json output;
  std::string messages;
  bool exists = false;
};

StepRun run(const std::string &csv, const std::string &statements) {
  AnalysisHost host;
  host.write("lalonde", csv);
  zuv::Step &step = host.run([] { qrn_main(); }, statements);
  StepRun r;
  r.output = zuv::export_output_tree(step);
  r.messages = analysis_test::message_list(step);
  r.exists = std::ifstream(host.work + "/o.csv").good();
  if (r.exists) r.out = read_csv(host.work + "/o.csv");
  return r;
}

const char kMatch[] =
    "proc quarnel data=work.lalonde; class treat race;"
    " psmodel treat(treated='1') = age educ race married nodegree re74 re75;"
    " match method=greedy(k=1) distance=lps caliper=0.25;";

TEST(OutputData, RowsOfEverySelectionWithTheirOwnScores) {
  const std::string csv = analysis_test::lalonde_with_scores();
  const std::pair<const char *, size_t> cases[] = {{"", 614}, {"(obs=region)", 586}, {"(obs=match)", 232}};
  for (const auto &[obs, count] : cases) {
    SCOPED_TRACE(obs);
    const StepRun r = run(csv, std::string(kMatch) + " output out" + obs + "=work.o ps=p lps=l matchid=m matchwgt=mw;");
    ASSERT_TRUE(r.exists) << r.messages;
    ASSERT_EQ(count, r.out.rows.size());
    size_t matched = 0;
    for (size_t i = 0; i < r.out.rows.size(); ++i) {
      // R's score of the row's own observation, carried in the ps column.
      const double p = r.out.num(i, "p"), ref = r.out.num(i, "ps");
      EXPECT_NEAR(ref, p, 1e-7) << i;
      EXPECT_NEAR(std::log(p / (1 - p)), r.out.num(i, "l"), 1e-9) << i;
      const double id = r.out.num(i, "m");
      if (is_missing(id)) {
        EXPECT_TRUE(is_missing(r.out.num(i, "mw")));
      } else {
        ++matched;
        EXPECT_EQ(1.0, r.out.num(i, "mw"));
      }
    }
    EXPECT_EQ(232u, matched);
  }
}

TEST(OutputData, MatchedRowsEqualTheStatisticsOfTheListedPairs) {
  const StepRun r =
      run(analysis_test::lalonde_with_scores(),
          std::string(kMatch) + " assess var=(age re74) / varinfo; output out(obs=match)=work.o matchid=m;");
  ASSERT_TRUE(r.exists) << r.messages;
  ASSERT_EQ(232u, r.out.rows.size());
  std::map<std::string, double> sd_all, sdiff_matched;
  for (const char *v : {"age", "re74"}) {
    double sum[2] = {0, 0}, n[2] = {0, 0};
    for (size_t i = 0; i < r.out.rows.size(); ++i) {
      const int k = r.out.num(i, "treat") > 0.5;
      sum[k] += r.out.num(i, v), n[k] += 1;
    }
    const double mean[2] = {sum[0] / n[0], sum[1] / n[1]};
    EXPECT_EQ(116.0, n[0]);
    EXPECT_EQ(116.0, n[1]);
    // The All SD standardizes every sample.
    const json *table = nullptr;
    for (const auto &node : r.output) {
      if (!node.contains("children")) continue;
      for (const auto &c : node["children"]) {
        if (c.value("name", "") == "StdDiff") table = &c;
      }
    }
    ASSERT_NE(nullptr, table);
    double all_sd = 0, matched = 0, mdiff = 0;
    for (const auto &row : (*table)["rows"]) {
      std::string var = row[0];
      var.erase(var.find_last_not_of(' ') + 1);
      if (var != v) continue;
      std::string sample = row[1];
      sample.erase(sample.find_last_not_of(' ') + 1);
      if (sample == "All") all_sd = row[3];
      if (sample == "Matched") mdiff = row[2], matched = row[4];
    }
    const double d = mean[1] - mean[0];
    EXPECT_NEAR(d, mdiff, 1e-9 * std::fabs(d)) << v;
    EXPECT_NEAR(d / all_sd, matched, 1e-9 * std::fabs(d / all_sd)) << v;
  }
}

TEST(OutputData, StrataThatFailKeepTheRowsAligned) {
  const StepRun r = run(analysis_test::lalonde_with_scores(),
                        std::string(analysis_test::kScoredLalonde) +
                            "; class treat; psdata treatvar=treat(treated='1') ps=ps; strata nstrata=200;"
                            " output out=work.o ps=p strata=s;");
  ASSERT_TRUE(r.exists) << r.messages;
  EXPECT_EQ("241", r.messages);
  ASSERT_EQ(614u, r.out.rows.size());
  for (size_t i = 0; i < r.out.rows.size(); ++i) {
    EXPECT_EQ(r.out.num(i, "ps"), r.out.num(i, "p")) << i;
    EXPECT_TRUE(is_missing(r.out.num(i, "s"))) << i;
  }
}

TEST(OutputData, FiveStrataNumberTheRegionsUnits) {
  const StepRun r = run(analysis_test::lalonde_with_scores(),
                        std::string(analysis_test::kScoredLalonde) +
                            "; class treat; psdata treatvar=treat(treated='1') ps=ps; strata nstrata=5;"
                            " output out=work.o ps=p strata=s;");
  ASSERT_TRUE(r.exists) << r.messages;
  ASSERT_EQ(614u, r.out.rows.size());
  std::vector<std::pair<double, double>> by_score;  // (score, stratum) of the numbered rows
  int treated[6] = {0};
  for (size_t i = 0; i < r.out.rows.size(); ++i) {
    const double s = r.out.num(i, "s");
    if (is_missing(s)) continue;
    by_score.emplace_back(r.out.num(i, "p"), s);
    if (r.out.num(i, "treat") > 0.5) ++treated[static_cast<int>(s)];
  }
  EXPECT_EQ(586u, by_score.size());
  EXPECT_EQ(37, treated[1]);
  EXPECT_EQ(37, treated[5]);
  std::sort(by_score.begin(), by_score.end());
  for (size_t i = 1; i < by_score.size(); ++i) EXPECT_LE(by_score[i - 1].second, by_score[i].second);
}

// Excluded (no score), outside the region, inside and unmatched, and matched units; two BY
// groups of the same units in input order.
const char kSmall[] =
    "g,id,treat,ps\n"
    "1,1,1,.\n1,2,1,0.80\n1,3,0,0.10\n1,4,1,0.40\n1,5,0,0.41\n1,6,1,0.50\n1,7,0,0.51\n1,8,0,0.45\n"
    "2,1,1,.\n2,2,1,0.80\n2,3,0,0.10\n2,4,1,0.40\n2,5,0,0.41\n2,6,1,0.50\n2,7,0,0.51\n2,8,0,0.45\n";

TEST(OutputData, ExcludedOutsideInsideAndMatchedUnitsInTwoGroups) {
  struct Case {
    const char *obs;
    std::vector<double> ids;  // the rows written, per group
  };
  const Case cases[] = {
      {"", {1, 2, 3, 4, 5, 6, 7, 8}}, {"(obs=region)", {4, 5, 6, 7, 8}}, {"(obs=match)", {4, 5, 6, 7}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.obs);
    const StepRun r =
        run(kSmall, std::string("proc quarnel data=work.lalonde region=cs(extend=0); by g; class treat;"
                                " psdata treatvar=treat(treated='1') ps=ps; match method=greedy(k=1) distance=ps;"
                                " output out") +
                        c.obs + "=work.o ps=p matchid=m;");
    ASSERT_TRUE(r.exists) << r.messages;
    ASSERT_EQ(2 * c.ids.size(), r.out.rows.size()) << r.messages;
    for (size_t i = 0; i < r.out.rows.size(); ++i) {
      const double id = r.out.num(i, "id");
      EXPECT_EQ(c.ids[i % c.ids.size()], id) << i;
      EXPECT_EQ(i < c.ids.size() ? 1.0 : 2.0, r.out.num(i, "g")) << i;
      const double ps = r.out.num(i, "ps"), p = r.out.num(i, "p");
      if (is_missing(ps)) {
        EXPECT_TRUE(is_missing(p)) << i;  // excluded: every new variable missing
      } else {
        EXPECT_NEAR(ps, p, 1e-15) << i;
      }
      const bool matched = id >= 4 && id <= 7;
      EXPECT_EQ(matched, !is_missing(r.out.num(i, "m"))) << i;
    }
  }
}

// The writer of BY group fail_group runs to its end and then the step fails, as a later
// failure of that group would leave it.
int32_t fail_group = 0, writer_calls = 0;
int32_t write_then_fail(qrn_state *state, int32_t matched, int32_t strata) {
  const int32_t r = qrn_phases_real.write_outdata(state, matched, strata);
  if (++writer_calls == fail_group) qvfail(qvrc_dsfail, 0);
  return r;
}

std::string file_text(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> temporary_files(const std::string &folder) {
  std::vector<std::string> out;
  for (const auto &e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind('.', 0) == 0 && name != ".zuv.lock") out.push_back(name);  // the library's lock stays
  }
  return out;
}

// A step whose output fails on the way leaves the data set of the step before, byte for byte,
// and no temporary file; only a step that ends well replaces it, with every row.
TEST(OutputData, TheDataSetIsCompleteOrAbsentNeverHalfWritten) {
  struct Case {
    const char *name;
    int32_t fail_group;     // 0: the step does not fail
    bool small_file_limit;  // the file system refuses the rows midway
  };
  const Case cases[] = {{"no failure", 0, false},
                        {"failure after the first group's rows", 1, false},
                        {"failure after the last group's rows", 2, false},
                        {"writes refused midway", 0, true}};
  const std::string old_rows = "g,id\n9,9\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string big = "g,id,treat,ps\n";  // rows enough to pass the output buffer
    for (int g = 1; g <= 2; ++g) {
      for (int i = 0; i < 400; ++i)
        big += std::to_string(g) + "," + std::to_string(i) + "," + std::to_string(i % 2) + ",0." +
               std::to_string(10 + i % 80) + "\n";
    }
    AnalysisHost host;
    host.write("lalonde", big);
    host.write("o", old_rows);
    qrn_phasetab table = qrn_phases_real;
    table.write_outdata = write_then_fail;
    qrn_phases = &table;
    fail_group = c.fail_group;
    writer_calls = 0;
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    void (*old_handler)(int) = SIG_DFL;
    if (c.small_file_limit) {
      old_handler = signal(SIGXFSZ, SIG_IGN);  // a refused write fails with EFBIG instead
      rlimit small = saved;
      small.rlim_cur = 8192;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    zuv::Step &step = host.run(
        [] { qrn_main(); },
        "proc quarnel data=work.lalonde region=allobs; by g; class treat; psdata treatvar=treat(treated='1') ps=ps;"
        " output out=work.o ps=p;");
    if (c.small_file_limit) {
      setrlimit(RLIMIT_FSIZE, &saved);
      signal(SIGXFSZ, old_handler);
    }
    qrn_phases = &qrn_phases_real;
    EXPECT_EQ(c.fail_group == 1 ? 1 : 2, writer_calls);
    EXPECT_TRUE(temporary_files(host.work).empty());
    const std::string now = file_text(host.work + "/o.csv");
    if (c.fail_group == 0 && !c.small_file_limit) {
      EXPECT_FALSE(step.failed()) << analysis_test::message_list(step);
      const Table t = read_csv(host.work + "/o.csv");
      ASSERT_EQ(800u, t.rows.size());
      EXPECT_EQ(2.0, t.num(799, "g"));
      EXPECT_EQ(399.0, t.num(799, "id"));
    } else {
      EXPECT_TRUE(step.failed());
      EXPECT_EQ(old_rows, now);
      EXPECT_FALSE(std::filesystem::exists(host.work + "/o.json"));  // no description without its rows
    }
    std::set<std::string> host_messages;
    for (const zuv::MessageRecord &m : step.messages()) {
      if (!m.catalog) host_messages.insert(m.host_name);
    }
    // A refused write is one ERROR with the system's reason, not one per row nor one more at
    // the end; the host keeps the old file.
    EXPECT_EQ(c.small_file_limit, host_messages.count("dswrite") == 1);
    EXPECT_EQ(0u, host_messages.count("dswritefail"));
    EXPECT_EQ(0u, host_messages.count("dsnotwritten"));
    if (c.small_file_limit) {
      std::vector<std::string> errors;
      for (const zuv::MessageRecord &m : step.messages()) {
        if (m.severity == zuv::Severity::error) errors.push_back(m.text);
      }
      ASSERT_EQ(1u, errors.size()) << analysis_test::message_list(step);
      EXPECT_EQ("Data set WORK.O cannot be written: File too large.", errors[0]);
    }
  }
}

}  // namespace

}  // namespace outdata_test
