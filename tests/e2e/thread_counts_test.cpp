// The same step on any number of threads writes the same bytes: the output data set, the
// listing and the log, on a group large enough for the fit's passes and the design rows to be
// shared, with rows the passes tell apart (a missing covariate, weights, frequencies, a
// dependent column, a level that separates) and records that carry more than the design (exact
// matching, CLASS and numeric covariates assessed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/support/run_zuv.h"

namespace {

using zuv::test::file_text;
using zuv::test::run_zuv;

// Rows of a treatment that depends on four covariates and a three-level CLASS covariate, with a
// second one beside whose level "solo" only treated rows hold; x5 is twice x1, so the fit drops
// it; every 101st row lacks x3.
std::string data_csv(int rows) {
  std::mt19937_64 rng(41);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::string csv = "id,t,x1,x2,x3,x4,x5,g,h,w,f\n";
  char line[256];
  for (int i = 1; i <= rows; ++i) {
    const double x1 = normal(rng), x2 = normal(rng), x3 = 30 * unit(rng), x4 = normal(rng);
    const int g = static_cast<int>(unit(rng) * 3);
    const double eta = -0.4 + 0.5 * x1 - 0.3 * x2 + 0.02 * x3 + 0.2 * x4 + (g == 1 ? 0.4 : g == 2 ? -0.3 : 0.0);
    const int t = unit(rng) < 1.0 / (1.0 + std::exp(-eta)) ? 1 : 0;
    const double w = 0.5 + unit(rng);
    std::snprintf(line, sizeof line, "%d,%d,%.6f,%.6f,%s,%.6f,%.6f,%c,%s,%.4f,%d\n", i, t, x1, x2,
                  i % 101 == 0 ? "." : std::to_string(x3).c_str(), x4, 2 * x1, "abc"[g],
                  t == 1 && i % 997 == 0 ? "solo"
                  : i % 7 < 3            ? "yes"
                                         : "no",
                  w, 1 + i % 3);
    csv += line;
  }
  return csv;
}

struct Outputs {
  int exit_status;
  std::string data, listing, log;
};

Outputs run_on(const std::string &options, const std::string &csv) {
  const std::string program = options +
                              "libname study 'data';\n"
                              "libname res 'res';\n"
                              "proc quarnel data=study.d region=allobs;\n"
                              "  class t g h;\n"
                              "  freq f;\n"
                              "  psmodel t(treated='1') = x1 x2 x3 x4 x5 g h / weight=w;\n"
                              "  output out=res.o ps=ps lps=lps atewgt=w_ate;\n"
                              "run;\n"
                              "proc quarnel data=study.d;\n"
                              "  class t g h;\n"
                              "  psmodel t(treated='1') = x1 x2 x3 x4 g;\n"
                              "  match method=greedy(k=1) distance=lps caliper=0.2 exact=g;\n"
                              "  assess lps var=(x1 x4 g h);\n"
                              "  output out=res.m lps=lps matchid=pair;\n"
                              "run;\n";
  auto run = run_zuv(program, {"--no-graphics"}, {{"data/d.csv", csv}, {"res/.keep", ""}});
  // The log names the run's own folders; all else in it must be the same.
  std::string log = run.log;
  for (size_t at = log.find(run.folder->path()); at != std::string::npos; at = log.find(run.folder->path()))
    log.replace(at, run.folder->path().size(), "FOLDER");
  return {run.exit_status, file_text(run.folder->path() + "/res/o.csv") + file_text(run.folder->path() + "/res/m.csv"),
          file_text(run.out_dir + "/listing.txt"), log};
}

TEST(ThreadCounts, TheWholeStepWritesTheSameBytesOnAnyNumberOfThreads) {
  const std::string csv = data_csv(30000);
  const Outputs one = run_on("options nothreads;\n", csv);
  ASSERT_LE(one.exit_status, 1) << one.log;
  // Both steps ran whole: a scored row for every observation in each data set, the dependent
  // column dropped, the units matched.
  ASSERT_NE(std::string::npos, one.log.find("Data set RES.O has 30000 observations")) << one.log;
  ASSERT_NE(std::string::npos, one.log.find("Data set RES.M has 30000 observations")) << one.log;
  ASSERT_NE(std::string::npos, one.log.find("depend on earlier ones")) << one.log;
  ASSERT_NE(std::string::npos, one.log.find("Level solo of h holds treated observations only")) << one.log;
  ASSERT_NE(std::string::npos, one.listing.find("Matching Information")) << one.listing;
  EXPECT_EQ(2 * 30001, std::count(one.data.begin(), one.data.end(), '\n'));
  for (const char *options :
       {"options cpucount=1;\n", "options cpucount=2;\n", "options cpucount=3;\n", "options cpucount=8;\n"}) {
    const Outputs other = run_on(options, csv);
    EXPECT_EQ(one.exit_status, other.exit_status) << options;
    EXPECT_TRUE(one.data == other.data) << options;
    EXPECT_EQ(one.listing, other.listing) << options;
    EXPECT_EQ(one.log, other.log) << options;
  }
}

}  // namespace
