// A matching given up for memory, on every path that gives one up: a network refused before it
// is built, whole or in a round of pricing (the step may use less than it would take: the test
// switch _testmemkb says how much), and memory that runs out while it is built. Each is the
// out-of-memory failure 1016 of its step, with the message that says why, exit status 2 and
// the output data set of an earlier run left as it was; the same step without the shortage
// ends well and replaces it. The runs are in the test's own process, so that a limit on the
// memory one request may have makes the network's own allocation fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/faults/quiet_output.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"
#include "zuv/cli/runner.h"
#include "zuv/kernel/memory_limit.h"

namespace fs = std::filesystem;

namespace {

using zuv::test::has;
using zuv::test::read_file;

struct Case {
  const char *what;
  const char *switches;  // statements before the step
  const char *method;
  uint64_t memory_limit;  // the most one request may have; 0 for the machine's
  const char *said;       // the message of the group given up; null when the step ends well
};

class MatchingMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    fs::create_directories(dir("data"));
    // 600 rows of a treatment that rises with x, about a third treated: without a caliper some
    // 80,000 pairs, whose arrays alone take more than the limit of the last case below.
    std::ofstream out(dir("data") / "obs.csv");
    out << "t,x\n";
    for (int i = 0; i < 600; ++i) {
      const double x = std::fmod(i * 0.618033988749895, 1.0) * 4 - 2;
      out << ((i * 7919) % 100 < 20 + 15 * (x + 2) / 4 * 2 ? 1 : 0) << "," << x << "\n";
    }
  }
  fs::path dir(const std::string &name) const { return fs::path(root_.path()) / name; }

  // Runs the case with an older data set in its library; the exit status.
  int run(const Case &c, const fs::path &folder) const {
    fs::create_directories(folder / "res");
    std::ofstream(folder / "res" / "matched.csv", std::ios::binary) << kOldRows;
    std::ofstream(folder / "res" / "matched.json", std::ios::binary) << kOldDescription;
    std::ofstream(folder / "program.zuv") << "libname study '" << dir("data").string() << "';\n"
                                          << "libname res '" << (folder / "res").string() << "';\n"
                                          << c.switches << "proc quarnel data=study.obs; class t;\n"
                                          << "  psmodel t(treated='1') = x;\n"
                                          << "  match method=" << c.method << " distance=lps caliper=.;\n"
                                          << "  output out=res.matched ps=p matchid=m;\nrun;\n";
    zuv::RunOptions opts;
    opts.program = (folder / "program.zuv").string();
    opts.out_dir = (folder / "out").string();
    opts.work_dir = (folder / "work").string();
    opts.module_path = QUARNEL_MODULE_PATH;
    opts.graphics = false;
    zuv::test::Quiet quiet;
    zuv::set_memory_limit_for_tests(c.memory_limit);
    const int status = zuv::run_program(opts);
    zuv::set_memory_limit_for_tests(0);
    return status;
  }

  static constexpr char kOldRows[] = "t,x,p,m\n1,0.5,0.25,1\n";
  static constexpr char kOldDescription[] = "{\n  \"variables\": {}\n}\n";
  zuv::test::TempFolder root_{"zuv-matchmemory"};
};

TEST_F(MatchingMemory, AGroupGivenUpForMemoryFailsTheStepWith1016AndLeavesTheOldDataSet) {
  const Case cases[] = {
      {"optimal, every pair at once, refused", "%let _testflowplain = 1;\n%let _testmemkb = 1;\n", "optimal(k=1)", 0,
       "ERROR: The matching network would hold "},
      {"optimal, a round of pricing refused", "%let _testmemkb = 1;\n", "optimal(k=1)", 0,
       "ERROR: The matching network would hold "},
      {"full, every pair at once, refused", "%let _testflowplain = 1;\n%let _testmemkb = 1;\n",
       "full(kmax=3 kmaxtreated=2)", 0, "ERROR: The matching network would hold "},
      {"full, a round of pricing refused", "%let _testmemkb = 1;\n", "full(kmax=3 kmaxtreated=2)", 0,
       "ERROR: The matching network would hold "},
      {"variable ratio, a round of pricing refused", "%let _testmemkb = 1;\n", "varratio(kmin=1 kmax=3)", 0,
       "ERROR: The matching network would hold "},
      {"optimal, out of memory while its pairs are collected", "%let _testflowplain = 1;\n", "optimal(k=1)", 256 * 1024,
       "ERROR: The matching ran out of memory"},
      {"optimal, enough memory", "%let _testflowplain = 1;\n", "optimal(k=1)", 0, nullptr},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir("run" + std::to_string(n++));
    const int status = run(c, folder);
    const std::string log = read_file(folder / "out" / "log.txt");
    const nlohmann::json record = nlohmann::json::parse(read_file(folder / "out" / "output.json"), nullptr, false);
    ASSERT_TRUE(record.is_object()) << log;
    ASSERT_EQ(1u, record["steps"].size()) << log;
    const nlohmann::json &step = record["steps"][0];
    const std::string rows = read_file(folder / "res" / "matched.csv");
    if (c.said == nullptr) {
      EXPECT_EQ(0, status) << log;
      EXPECT_TRUE(step["failure"].is_null()) << log;
      EXPECT_EQ(0u, rows.find("t,x,p,_MATCHWGT_,m\n")) << rows;
      EXPECT_EQ(601, zuv::test::count_of(rows, "\n")) << rows;
      continue;
    }
    EXPECT_EQ(2, status) << log;
    EXPECT_EQ(1016, step["failure"]) << log;
    EXPECT_TRUE(step["status"].is_null()) << log;
    EXPECT_EQ("ERROR", step["severity"]) << log;
    EXPECT_EQ(1, zuv::test::count_of(log, c.said)) << log;
    EXPECT_FALSE(has(log, "No match set could be formed")) << log;  // the sets could be formed: memory was short
    EXPECT_TRUE(has(log, "ERROR: The QUARNEL step 1 ended with failure code 1016.")) << log;
    EXPECT_TRUE(has(log, "NOTE: Data set RES.MATCHED was not replaced")) << log;
    EXPECT_EQ(kOldRows, rows);
    EXPECT_EQ(kOldDescription, read_file(folder / "res" / "matched.json"));
  }
}

}  // namespace
