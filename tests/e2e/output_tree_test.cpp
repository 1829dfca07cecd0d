// The whole output tree of two small PSDATA runs, one matched and one with strata, every
// table and graph with its rows (those of graphs from their data files), against golden files
// checked by hand once
// (tests/fixtures/output_tree; QUARNEL_UPDATE_GOLDEN=1 writes them instead).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/graph_data.h"
#include "tests/support/run_zuv.h"
#include "tests/support/test_host.h"

namespace output_tree_test {

namespace {

using nlohmann::json;

// 4 treated and 5 controls; a3 (0.9) and b1 (0.1) lie outside the region [0.3, 0.7].
const char kData[] =
    "id,treat,p,x,c\na1,1,0.3,5,1\na2,1,0.5,7,0\na3,1,0.9,2,1\nb1,0,0.1,1,0\n"
    "b2,0,0.35,4,1\nb3,0,0.6,6,0\nb4,0,0.7,3,0\nb5,0,0.45,8,1\na4,1,0.65,9,0\n";

std::string program(const std::string &form) {
  return "libname study 'data';\n"
         "proc quarnel data=study.d region=cs(extend=0);\n"
         "  class treat c;\n"
         "  psdata treatvar=treat(treated='1') ps=p;\n  " +
         form + "\n  assess ps var=(x c) / plots=all;\nrun;\n";
}

// Objects one key a line, arrays of scalars (a row) on one line, so a reader can review it.
void pretty(const json &v, int depth, std::ostringstream &out) {
  const std::string pad(2 * (depth + 1), ' '), end(2 * depth, ' ');
  const auto scalar = [](const json &x) { return !x.is_object() && !x.is_array(); };
  if (v.is_object() && !v.empty()) {
    out << "{\n";
    size_t i = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++i) {
      out << pad << json(it.key()).dump() << ": ";
      pretty(it.value(), depth + 1, out);
      out << (i + 1 < v.size() ? ",\n" : "\n");
    }
    out << end << "}";
  } else if (v.is_array() && !v.empty() && !std::all_of(v.begin(), v.end(), scalar)) {
    out << "[\n";
    for (size_t i = 0; i < v.size(); ++i) {
      out << pad;
      pretty(v[i], depth + 1, out);
      out << (i + 1 < v.size() ? ",\n" : "\n");
    }
    out << end << "]";
  } else {
    out << v.dump();
  }
}

// Equal trees, numbers to 1e-12 relative (the logit goes through the C library's log).
void expect_same(const json &want, const json &got, const std::string &at) {
  if (want.is_number() && got.is_number()) {
    const double a = want.get<double>(), b = got.get<double>();
    EXPECT_LE(std::fabs(a - b), 1e-12 * std::fmax(1.0, std::fabs(a))) << at;
    return;
  }
  ASSERT_EQ(want.type(), got.type()) << at << ": " << want.dump().substr(0, 80) << " vs " << got.dump().substr(0, 80);
  if (want.is_object()) {
    ASSERT_EQ(want.size(), got.size()) << at;
    for (auto it = want.begin(); it != want.end(); ++it) {
      ASSERT_TRUE(got.contains(it.key())) << at << "." << it.key();
      expect_same(it.value(), got[it.key()], at + "." + it.key());
    }
  } else if (want.is_array()) {
    ASSERT_EQ(want.size(), got.size()) << at;
    for (size_t i = 0; i < want.size(); ++i) expect_same(want[i], got[i], at + "[" + std::to_string(i) + "]");
  } else {
    EXPECT_EQ(want, got) << at;
  }
}

TEST(OutputTreeGolden, MatchedAndStrataRuns) {
  struct Case {
    const char *file, *form;
  } cases[] = {
      {"match.json", "match method=greedy(k=1) caliper=.;"},
      {"strata.json", "strata nstrata=2;"},
  };
  for (const Case &c : cases) {
    const auto run = zuv::test::run_zuv(program(c.form), {}, {{"data/d.csv", kData}});
    ASSERT_FALSE(run.record.is_null()) << c.form << "\n" << run.log;
    EXPECT_EQ(0, run.record["steps"][0]["status"]) << c.form << "\n" << run.log;
    // Graphs with the rows of their data files, as the golden files show them.
    const json tree = zuv::test::with_graph_rows(run.out_dir, run.record["steps"][0]["output"]);
    const std::string path = zuv::test::source_path("tests/fixtures/output_tree/") + c.file;
    if (std::getenv("QUARNEL_UPDATE_GOLDEN") != nullptr) {
      std::ostringstream out;
      pretty(tree, 0, out);
      std::ofstream(path, std::ios::binary) << out.str() << "\n";
      continue;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const json want = json::parse(in);
    ASSERT_GT(want.size(), 3u) << path;
    expect_same(want, tree, c.file);
  }
}

}  // namespace

}  // namespace output_tree_test
