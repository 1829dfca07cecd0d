// A small run with each of its allocations failing in turn: in the module's pools, in the host's
// services, output delivery, graphs and listing, and in the results' JSON tree. Every run ends
// well or with the out-of-memory failure 1016 and its message, never with an internal error or
// a crash, and always leaves a valid output.json that records the steps that ran.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/faults/quiet_output.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"
#include "zuv/cli/runner.h"
#include "zuv/kernel/memory_limit.h"

namespace fs = std::filesystem;

namespace {

using zuv::test::has;
using zuv::test::Quiet;
using zuv::test::read_file;

// Every allocation; under the sanitizers, which make each run several times slower, every
// fourth, so the test keeps within its time. The allocations are shared among a few tests,
// each taking every kShards-th of them, so that they run side by side.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t kStride = 4;
#else
constexpr uint64_t kStride = 1;
#endif
constexpr uint64_t kShards = 4;

struct Outcome {
  int exit_status;
  std::string log;
  nlohmann::json record;  // discarded when output.json is missing or not JSON
};

// Runs the program with the nth allocation of the run failing (0: none; UINT64_MAX: none, but
// counted), of those of the threads counted.
Outcome run_once(const zuv::RunOptions &base, const fs::path &out, uint64_t nth, zuv::CountedThreads counted) {
  fs::remove_all(out);
  zuv::RunOptions opts = base;
  opts.out_dir = out.string();
  Outcome o;
  zuv::fail_nth_allocation_for_tests(nth, counted);
  o.exit_status = zuv::run_program(opts);
  zuv::fail_nth_allocation_for_tests(0);
  o.log = read_file(out / "log.txt");
  o.record = nlohmann::json::parse(read_file(out / "output.json"), nullptr, false);
  return o;
}

// For a hunt by hand (tools/allocation_sweep.sh): ZUV_SWEEP_TRACE names a file that always holds
// the allocation failing in the run under way, so that a run that ends the process is known by
// it; ZUV_SWEEP_ONLY=N runs that allocation's fault alone, in whichever shard holds it.
// ZUV_SWEEP_THREADS=step counts only the allocations of the step's thread, =helpers only those
// of the others (drawing, data files), so that the nth is the same in every run and a fault
// found is replayed by its number; ZUV_SWEEP_STRIDE=K tries every Kth allocation.
void trace_allocation(uint64_t nth) {
  static const char *path = std::getenv("ZUV_SWEEP_TRACE");
  if (path != nullptr) std::ofstream(path, std::ios::trunc) << nth << '\n' << std::flush;
}

uint64_t only_allocation() {
  const char *only = std::getenv("ZUV_SWEEP_ONLY");
  return only == nullptr ? 0 : std::strtoull(only, nullptr, 10);
}

zuv::CountedThreads counted_threads() {
  const std::string which = std::getenv("ZUV_SWEEP_THREADS") ? std::getenv("ZUV_SWEEP_THREADS") : "";
  if (which == "step") return zuv::CountedThreads::setter;  // the step runs on the test's thread
  if (which == "helpers") return zuv::CountedThreads::others;
  return zuv::CountedThreads::all;
}

uint64_t stride() {
  const char *given = std::getenv("ZUV_SWEEP_STRIDE");
  const uint64_t k = given == nullptr ? 0 : std::strtoull(given, nullptr, 10);
  return k == 0 ? kStride : k;
}

class AllocationFaults : public ::testing::TestWithParam<uint64_t> {};

TEST_P(AllocationFaults, EachAllocationOfASmallRunFailingEndsWellOrWithTheOutOfMemoryFailure) {
  const uint64_t shard = GetParam();
  zuv::test::TempFolder root("zuv-allocfault");
  ASSERT_FALSE(root.path().empty());
  const fs::path dir(root.path());
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "work");
  std::ofstream(dir / "data" / "obs.csv")
      << "t,x,g\n1,2,a\n0,3,b\n1,4,a\n0,1,b\n1,3,b\n0,2,a\n1,1,b\n0,4,a\n0,2,b\n1,3,a\n";
  // Two steps: the second still runs, and is recorded, whatever became of the first.
  std::ofstream(dir / "program.zuv") << "libname study '" << (dir / "data").string() << "';\n"
                                     << "proc quarnel data=study.obs; class t g; psmodel t = x g;\n"
                                     << "  assess var=(x g); output out=work.res ps=p; run;\n"
                                     << "proc quarnel data=study.obs; class t; psmodel t = x; run;\n";
  zuv::RunOptions base;
  base.program = (dir / "program.zuv").string();
  base.work_dir = (dir / "work").string();
  base.module_path = QUARNEL_MODULE_PATH;
  base.options = {{"NOTHREADS", ""}};  // one thread, so that the nth allocation is the same in every run

  const zuv::CountedThreads counted = counted_threads();
  Outcome clean;
  uint64_t total = 0;
  {
    Quiet quiet;
    // Counted in the second run: the first also makes what the process makes once (the
    // drawings' catalogue, the templates), which no later run allocates again.
    for (int run = 0; run < 2; ++run) clean = run_once(base, dir / "out", UINT64_MAX, counted);
    total = zuv::allocations_counted();
  }
  ASSERT_EQ(0, clean.exit_status) << clean.log;
  ASSERT_TRUE(clean.record.is_object());
  ASSERT_EQ(2u, clean.record["steps"].size());
  ASSERT_GT(total, counted == zuv::CountedThreads::others ? 0u : 1000u);
  std::printf("%llu allocations\n", static_cast<unsigned long long>(total));

  std::vector<std::string> faults;  // reported after the output is back
  int out_of_memory = 0, ended_well = 0;
  {
    Quiet quiet;
    const uint64_t only = only_allocation();
    const uint64_t k = stride();
    for (uint64_t n = 1 + shard * k; n <= total; n += kShards * k) {
      if (only != 0 && n != only) continue;
      trace_allocation(n);
      const Outcome o = run_once(base, dir / "out", n, counted);
      const std::string at = "allocation " + std::to_string(n) + " of " + std::to_string(total) + ": ";
      if (has(o.log, "nternal error")) faults.push_back(at + o.log);
      // The disk has room: a graph or file not written is memory that ran out unreported.
      if (has(o.log, "cannot be written")) faults.push_back(at + "a file not written\n" + o.log);
      if (!o.record.is_object()) {
        // Only a failure while the run is set up, before its first statement, leaves no record.
        if (!has(o.log, "run out of memory while it set up the run") && !o.log.empty())
          faults.push_back(at + "no output.json\n" + o.log);
        if (o.exit_status != 2) faults.push_back(at + "exit " + std::to_string(o.exit_status));
        ++out_of_memory;
        continue;
      }
      const nlohmann::json &steps = o.record["steps"];
      bool failed_for_memory = has(o.log, "ERROR: The host has run out of memory");
      for (const auto &s : steps) {
        if (s["failure"].is_null()) continue;
        if (s["failure"] != 1016) faults.push_back(at + "failure " + s["failure"].dump() + "\n" + o.log);
        bool said = false;
        // The host's out-of-memory message, or its message about an input it cannot hold.
        for (const auto &m : s["messages"]) said = said || m["number"] == "nomem" || m["number"] == "dsnomem";
        if (!said) faults.push_back(at + "a 1016 without its message\n" + o.log);
        failed_for_memory = true;
      }
      if (failed_for_memory) {
        ++out_of_memory;
        if (o.exit_status != 2) faults.push_back(at + "exit " + std::to_string(o.exit_status));
        // Every step is still tried: only a failure while reading the program stops them.
        if (steps.size() != 2 && !has(o.log, "while it read the program"))
          faults.push_back(at + "steps " + steps.dump());
      } else {
        ++ended_well;
        if (o.exit_status != 0 || steps.size() != 2)
          faults.push_back(at + "exit " + std::to_string(o.exit_status) + "\n" + o.log);
      }
    }
  }
  std::map<std::string, int> kinds;  // by the fault's first line without its allocation number
  for (const std::string &f : faults) {
    const std::string head = f.substr(0, f.find('\n'));
    kinds[head.substr(head.find(':') + 1)]++;
  }
  for (const auto &[kind, count] : kinds) std::printf("%6d %s\n", count, kind.c_str());
  for (size_t i = 0; i < faults.size() && i < 10; ++i) ADD_FAILURE() << faults[i];
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << total << " runs";
  // The runs reached both ends: failures that end the step, and failures the host or the
  // procedure recovers from (a second try at the results, a pool block the module does without).
  // The helpers' allocations alone are all needed: each one failing ends the step.
  if (only_allocation() != 0) return;
  EXPECT_GT(out_of_memory, 0);
  if (counted != zuv::CountedThreads::others) {
    EXPECT_GT(ended_well, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, AllocationFaults, ::testing::Range<uint64_t>(0, kShards));

}  // namespace
