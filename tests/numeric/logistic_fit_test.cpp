// A weighted logistic regression fitted with the optimiser and the kernels, against R's glm.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/logistic_fit.h"
#include "tests/support/test_host.h"

namespace {

using quarnel_test::LogitData;
using quarnel_test::LogitFit;

std::vector<std::vector<std::string>> read_csv(const std::string &relative) {
  std::ifstream in(zuv::test::source_path(relative));
  EXPECT_TRUE(in.good()) << relative;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, ',')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

TEST(LogisticFit, WeightedFitAgreesWithGlm) {
  // Columns y, w, x1..x4; the model has an intercept and the four covariates.
  LogitData data;
  data.k = 5;
  for (const auto &r : read_csv("tests/fixtures/logistic/data.csv")) {
    ASSERT_EQ(r.size(), 6u);
    data.y.push_back(std::stod(r[0]));
    data.w.push_back(std::stod(r[1]));
    data.x.push_back(1.0);
    for (int j = 2; j < 6; ++j) data.x.push_back(std::stod(r[j]));
  }
  ASSERT_EQ(data.rows(), 400);
  std::map<std::string, double> want;
  for (const auto &r : read_csv("tests/fixtures/logistic/expected.csv")) want[r[0]] = std::stod(r[1]);
  const char *names[] = {"(Intercept)", "x1", "x2", "x3", "x4"};

  LogitFit fit(data);
  EXPECT_EQ(fit.run(), znr_converged);
  EXPECT_EQ(fit.ridge(), 0.0);
  EXPECT_LE(fit.iterations(), 10);
  // The line search refuses the last Newton step, whose predicted gain is below 1.1e-12 of the
  // objective, and the unchanged point passes the test on parameter changes: one Newton step
  // short of full precision.
  for (int j = 0; j < 5; ++j) {
    EXPECT_NEAR(fit.parm()[j], want[names[j]], 1e-5 * std::fabs(want[names[j]])) << names[j];
  }
  EXPECT_NEAR(fit.fval(), want["objective"], 1e-10 * want["objective"]);
}

TEST(LogisticFit, SeparatedDataNeverConverge) {
  // Events exactly where x > 0: the likelihood has no maximum, the slope grows each
  // iteration, and the iteration limit ends the run.
  LogitData data;
  data.k = 2;
  std::mt19937_64 rng(9);
  std::normal_distribution<double> normal;
  for (int i = 0; i < 200; ++i) {
    const double x = normal(rng);
    data.x.push_back(1.0);
    data.x.push_back(x);
    data.y.push_back(x > 0 ? 1.0 : 0.0);
    data.w.push_back(1.0);
  }
  LogitFit fit(data);
  EXPECT_EQ(fit.run(), znr_iterations);
  EXPECT_GT(fit.parm()[1], 10.0);
}

}  // namespace
