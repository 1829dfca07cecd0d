// Mahalanobis matching of the LaLonde data with replacement against R's mahalanobis
// (tests/fixtures/match/make_mah.R): the total distance under each covariance, squared or
// not, and a dependent covariate dropped with its notes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/run_zuv.h"
#include "tests/support/test_host.h"

namespace match_mah_test {

namespace {

// The whole file is copied through its stream buffer; a path that cannot be opened gives an empty
// string, not a failure here.
std::string read_all(const std::string &path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The LaLonde data with one more column, twice the age.
std::string with_double_age(const std::string &csv) {
  std::istringstream in(csv);
  std::ostringstream out;
  std::string line;
  std::getline(in, line);
  out << line << ",age2\n";
  while (std::getline(in, line)) {
    // The age is the third field, so the first two are read just to get past them. The row goes
    // out unchanged with twice the age after it: an age of 37 adds 74.
    std::stringstream f(line);
    std::string id, treat, age;
    std::getline(f, id, ',');
    std::getline(f, treat, ',');
    std::getline(f, age, ',');
    out << line << "," << 2 * std::stod(age) << "\n";
  }
  return out.str();
}

// What the tests take from a run: the MatchInfo values by row label, where a later row with the
// same label replaces an earlier one, and the NOTE texts in message order.
struct MatchRun {
  std::map<std::string, nlohmann::json> facts;
  std::vector<std::string> notes;
};

// The text in mah goes straight after distance=, so it must be a complete mah(...) term. The data
// has the age2 column whether or not the term names it, so two runs differ in nothing but that
// term.
MatchRun run(const std::string &mah) {
  const std::string data = with_double_age(read_all(zuv::test::source_path("examples/data/lalonde.csv")));
  const std::string program =
      "libname study 'data';\n"
      "proc quarnel data=study.lalonde; class treat race;\n"
      "  psmodel treat(treated='1') = age educ race married nodegree re74 re75;\n"
      "  match distance=" +
      mah + " method=replace caliper=.;\nrun;\n";
  const auto r = zuv::test::run_zuv(program, {}, {{"data/lalonde.csv", data}});
  MatchRun out;
  const auto &step = r.record["steps"][0];
  for (const auto &node : step["output"]) {
    if (node["name"] != "MatchInfo") continue;
    for (const auto &row : node["rows"]) out.facts[row["label"]] = row["value"];
  }
  for (const auto &m : step["messages"]) {
    if (m["severity"] == "NOTE") out.notes.push_back(m["text"]);
  }
  return out;
}

std::map<std::string, double> reference() {
  std::map<std::string, double> r;
  std::istringstream in(read_all(zuv::test::source_path("tests/fixtures/match/lalonde_mah.csv")));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::stringstream f(line);
    std::string cov, sq, matched, total;
    // The fields are read in column order, and matched is read just to reach the total. The key
    // joins the first two, as in control/yes.
    for (std::string *x : {&cov, &sq, &matched, &total}) std::getline(f, *x, ',');
    r[cov + "/" + sq] = std::stod(total);
  }
  return r;
}

TEST(MahalanobisMatch, TotalsEqualR) {
  const auto ref = reference();
  for (const char *cov : {"control", "pooled", "identity"}) {
    for (const char *sq : {"yes", "no"}) {
      SCOPED_TRACE(std::string(cov) + " sqrt=" + sq);
      const MatchRun r = run(std::string("mah(lps var=(age educ re74) / cov=") + cov + " sqrt=" + sq + ")");
      ASSERT_TRUE(r.facts.count("Total Absolute Difference")) << nlohmann::json(r.facts).dump();
      const double expected = ref.at(std::string(cov) + "/" + sq);
      // The tolerance is relative: an expected total of 50 allows a difference of 0.00005.
      EXPECT_NEAR(expected, r.facts.at("Total Absolute Difference").get<double>(), 1e-6 * expected);
      EXPECT_TRUE(r.notes.empty()) << r.notes.front();
    }
  }
}

TEST(MahalanobisMatch, ADependentCovariateIsDropped) {
  const MatchRun full = run("mah(lps var=(age educ age2 re74))");
  const MatchRun reduced = run("mah(lps var=(age educ re74))");
  // This must stop the test when it fails, because the next line reads notes[1].
  ASSERT_EQ(2u, full.notes.size());
  EXPECT_NE(std::string::npos, full.notes[1].find("age2")) << full.notes[1];
  ASSERT_TRUE(full.facts.count("Total Absolute Difference"));
  // age2 is an exact multiple of age, so without it the total must be that of the run that does
  // not name it. The tolerance is absolute, about 7.3e-8.
  EXPECT_NEAR(reduced.facts.at("Total Absolute Difference").get<double>(),
              full.facts.at("Total Absolute Difference").get<double>(), 1e-9 * 72.7);
}

}  // namespace

}  // namespace match_mah_test
