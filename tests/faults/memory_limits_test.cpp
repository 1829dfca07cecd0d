// The LaLonde example under address-space limits, as `ulimit -v` sets them: from too little to
// read the data to enough for everything. Each run ends by itself, never by a signal, and leaves
// a valid output.json whose step either ended well or failed with 1016 and the out-of-memory
// message. The limits below cross the places where a run meets the end of its memory: the
// input, the sort, the graphs' rows, the loading of fonts for the drawings, the drawings. A run
// that fails leaves the data set an earlier run wrote byte for byte as it was, also when it
// fails after its rows were all written, in its graphs. A read of a million rows needs no more
// address space than twice its peak memory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/run_zuv.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"
#include "tests/support/zuv_child.h"

namespace fs = std::filesystem;

namespace {

TEST(MemoryLimits, TheExampleEndsWellOrWithTheOutOfMemoryFailureAndItsRecordUnderEveryLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
  zuv::test::TempFolder root("zuv-memlimit");
  ASSERT_FALSE(root.path().empty());
  int ended_well = 0, out_of_memory = 0, failed_after_matching = 0;
  const std::string old_rows = "treat,lps\n1,0.5\n", old_description = "{\"variables\":[]}\n";
  for (const long megabytes : {30L, 35L, 40L, 45L, 50L, 55L, 60L, 65L, 70L, 80L, 100L, 150L, 0L}) {
    SCOPED_TRACE(megabytes == 0 ? std::string("no limit") : std::to_string(megabytes) + " MB");
    const fs::path run_dir = fs::path(root.path()) / std::to_string(megabytes);
    // Each run has the example laid out as the project has it, its library out/results included,
    // so that nothing is written into the source tree.
    const std::string program = zuv::test::lay_out_example(run_dir.string(), "lalonde.zuv");
    ASSERT_FALSE(program.empty());
    const fs::path out = run_dir / "out";
    fs::create_directories(run_dir / "work");
    const fs::path results = run_dir / "out" / "results";
    std::ofstream(results / "matched.csv", std::ios::binary) << old_rows;
    std::ofstream(results / "matched.json", std::ios::binary) << old_description;
    zuv::test::ZuvChild run({"--out", out.string(), "--work", (run_dir / "work").string(), program}, {}, 0,
                            megabytes * 1000 * 1024);
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << run.stderr_text();
    const nlohmann::json record = nlohmann::json::parse(zuv::test::read_file(out / "output.json"), nullptr, false);
    ASSERT_TRUE(record.is_object()) << run.stderr_text();
    ASSERT_EQ(1u, record["steps"].size());
    const nlohmann::json &step = record["steps"][0];
    EXPECT_TRUE(zuv::test::has(zuv::test::read_file(out / "report.html"), "<html"));
    if (step["failure"].is_null()) {
      ++ended_well;
      EXPECT_EQ(1, WEXITSTATUS(status)) << run.stderr_text();  // the example's warnings
      EXPECT_FALSE(zuv::test::has(run.stderr_text(), "ERROR:")) << run.stderr_text();
      EXPECT_EQ(0u, zuv::test::read_file(results / "matched.csv").find("id,treat,age,"));  // the new one
    } else {
      EXPECT_EQ(old_rows, zuv::test::read_file(results / "matched.csv"));
      EXPECT_EQ(old_description, zuv::test::read_file(results / "matched.json"));
      if (zuv::test::has(run.stderr_text(), "have no matched control")) {
        ++failed_after_matching;
        EXPECT_TRUE(zuv::test::has(run.stderr_text(), "Data set RESULTS.MATCHED was not replaced"))
            << run.stderr_text();
      }
      ++out_of_memory;
      EXPECT_EQ(1016, step["failure"]) << run.stderr_text();
      EXPECT_EQ(2, WEXITSTATUS(status));
      bool said = false;
      for (const auto &m : step["messages"]) said = said || m["number"] == "nomem" || m["number"] == "dsnomem";
      EXPECT_TRUE(said) << step["messages"].dump();
    }
    EXPECT_FALSE(zuv::test::has(run.stderr_text(), "nternal error")) << run.stderr_text();
  }
  EXPECT_GT(ended_well, 0);
  EXPECT_GT(out_of_memory, 0);
  EXPECT_GT(failed_after_matching, 0);  // some ran out in the graphs, after the data set's rows
}

// The reader sizes its table from the rows it has seen, not from the file's bytes over its
// narrowest row. The step reads the data set and then fails on a variable it does not have, so
// the reading is all it does; two reader threads keep the threads' own reserves small.
TEST(MemoryLimits, AReadOfAMillionRowsEndsWellUnderTwiceItsPeakMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
  zuv::test::TempFolder root("zuv-readlimit");
  ASSERT_FALSE(root.path().empty());
  const fs::path dir(root.path());
  fs::create_directories(dir / "data");
  {
    std::ofstream csv(dir / "data" / "d.csv", std::ios::binary);
    csv << "id,treat,ps,x1,x2,x3\n";
    char row[128];
    for (int i = 1; i <= 1000000; ++i) {
      const int n = std::snprintf(row, sizeof row, "%d,%d,%.6f,%.5f,%.5f,%.5f\n", i, i % 3 == 0, (i % 997) / 997.0,
                                  (i % 89) / 17.0 - 2.5, (i % 53) / 11.0 - 2.0, (i % 31) / 7.0 - 2.0);
      csv.write(row, n);
    }
  }
  std::ofstream(dir / "read.zuv") << "options cpucount=2;\nlibname bench '" << (dir / "data").string()
                                  << "';\nproc quarnel data=bench.d;\n  class treat;\n"
                                     "  psmodel treat(treated='1') = nosuchvar;\nrun;\n";
  long peak_kb = 0;
  struct Case {
    const char *name;
    int limit_per_peak_half;  // the limit in halves of the unlimited run's peak; 0 for none
    bool read;
  };
  for (const Case &c : {Case{"no limit", 0, true}, Case{"twice the peak", 4, true}, Case{"half the peak", 1, false}}) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / (std::string("out-") + std::to_string(c.limit_per_peak_half));
    fs::create_directories(dir / "work");
    zuv::test::ZuvChild run({"--out", out.string(), "--work", (dir / "work").string(), (dir / "read.zuv").string()}, {},
                            0, c.limit_per_peak_half * peak_kb / 2 * 1024);
    const int status = run.wait();
    if (c.limit_per_peak_half == 0) peak_kb = run.peak_kb();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << run.stderr_text();
    EXPECT_EQ(2, WEXITSTATUS(status)) << run.stderr_text();
    const nlohmann::json record = nlohmann::json::parse(zuv::test::read_file(out / "output.json"), nullptr, false);
    ASSERT_TRUE(record.is_object()) << run.stderr_text();
    ASSERT_EQ(1u, record["steps"].size());
    const nlohmann::json &step = record["steps"][0];
    ASSERT_FALSE(step["messages"].empty());
    const std::string first = step["messages"][0]["text"];
    if (c.read) {
      // The variable is looked up in the rows read: the failure is the missing variable's.
      EXPECT_EQ(2000, step["failure"]) << run.stderr_text();
      EXPECT_TRUE(zuv::test::has(first, "Variable nosuchvar not found")) << first;
      EXPECT_FALSE(zuv::test::has(run.stderr_text(), "memory")) << run.stderr_text();
    } else {
      // The limit binds: the reader says it had too little memory for the data set.
      EXPECT_TRUE(zuv::test::has(first, "there is not enough memory to read it")) << first;
    }
  }
  EXPECT_GT(peak_kb, 20000);  // a million rows of six numbers were held
}

}  // namespace
