// Matching requests that cannot be met as asked: a K above the controls is lowered with a note,
// a network that cannot fit in the address space is refused before it is built with its arc
// count, and a signal during a solve stops the run at the solve.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"
#include "tests/support/zuv_child.h"

namespace fs = std::filesystem;

namespace {

using zuv::test::has;
using zuv::test::number_after;
using zuv::test::read_file;

class MatchLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    fs::create_directories(dir("data"));
  }
  fs::path dir(const std::string &name) const { return fs::path(root_.path()) / name; }
  // n rows of a treatment that rises with x, about one in three treated.
  void data(int n) const {
    std::ofstream out(dir("data") / "obs.csv");
    out << "t,x\n";
    for (int i = 0; i < n; ++i) {
      const double x = std::fmod(i * 0.618033988749895, 1.0) * 4 - 2;
      out << ((i * 7919) % 100 < 20 + 15 * (x + 2) / 4 * 2 ? 1 : 0) << "," << x << "\n";
    }
  }
  void program(const std::string &match, const std::string &before = "") const {
    std::ofstream(dir("program.zuv")) << "libname study '" << dir("data").string() << "';\n"
                                      << before
                                      << "proc quarnel data=study.obs; class t; psmodel t(treated='1') = x;\n  "
                                      << match << "\nrun;\n";
  }
  std::vector<std::string> args(const std::string &out) const {
    return {"--out", dir(out).string(), "--work", dir("work").string(), "--no-graphics", dir("program.zuv").string()};
  }

  zuv::test::TempFolder root_{"zuv-matchlimits"};
};

TEST_F(MatchLimits, AKAboveTheControlsIsLoweredToThemWithANote) {
  data(50);
  program("match method=optimal(k=1000000) distance=lps;");
  zuv::test::ZuvChild run(args("out"));
  ASSERT_TRUE(run.started());
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  const std::string log = read_file(dir("out") / "log.txt"), listing = read_file(dir("out") / "listing.txt");
  EXPECT_TRUE(has(log,
                  "NOTE: The number of controls for each treated unit, 1000000, is more than the 33 controls in the "
                  "support region; it is lowered to 33.\n"))
      << log;
  // The warning and MatchInfo give the K matched, not the K asked.
  EXPECT_TRUE(has(log, "WARNING: Some treated units in the support region have fewer than 33 matched controls."))
      << log;
  EXPECT_EQ(33, number_after(listing, "Controls per Treated Unit")) << listing;
  EXPECT_FALSE(has(listing, "1000000")) << listing;
  EXPECT_TRUE(has(listing, "Arcs Held by the Solver"));
}

TEST_F(MatchLimits, ANetworkBeyondTheAddressSpaceIsRefusedBeforeItIsBuilt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
  // Full matching without a caliper pairs every treated unit with every control: some 20
  // million arcs, more than 2 GB of address space can hold, on a host whose solver cannot
  // start again from its last basis and so takes every pair at once.
  data(10000);
  program("match method=full(kmax=3 kmaxtreated=2) distance=lps caliper=.;", "%let _testflowplain = 1;\n");
  zuv::test::ZuvChild run(args("out"), {}, 0, 2L << 30);
  ASSERT_TRUE(run.started());
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  const std::string log = read_file(dir("out") / "log.txt");
  const double arcs = number_after(log, "ERROR: The matching network would hold ");
  ASSERT_FALSE(std::isnan(arcs)) << log;
  EXPECT_GT(arcs, 1.5e7);
  EXPECT_LT(arcs, 2.6e7);
  EXPECT_TRUE(has(log, "A narrower caliper, EXACT= groups or METHOD=GREEDY make the network smaller.")) << log;
  // The group is given up for memory: no other reason is given, and the step fails with 1016.
  EXPECT_FALSE(has(log, "No match set could be formed")) << log;
  EXPECT_TRUE(has(log, "ERROR: The QUARNEL step 1 ended with failure code 1016.")) << log;
  EXPECT_EQ(2, WEXITSTATUS(status));
}

// The same network solved on a part of its pairs fits the same limit with room to spare.
TEST_F(MatchLimits, FullMatchingOnAPartOfThePairsFitsWhereEveryPairWouldNot) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
  data(10000);
  program("match method=full(kmax=3 kmaxtreated=2) distance=lps caliper=.;");
  zuv::test::ZuvChild run(args("out"), {}, 0, 2L << 30);
  ASSERT_TRUE(run.started());
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  const std::string log = read_file(dir("out") / "log.txt"), listing = read_file(dir("out") / "listing.txt");
  EXPECT_FALSE(has(log, "ERROR")) << log;
  const double arcs = number_after(listing, "Arcs Held by the Solver");
  ASSERT_FALSE(std::isnan(arcs)) << listing;
  EXPECT_GT(arcs, 1e4);
  EXPECT_LT(arcs, 1e6);
}

TEST_F(MatchLimits, ASignalDuringASolveStopsTheRunThere) {
  data(400);
  program("match method=optimal(k=1) distance=lps;", "%let _testpause = flowsolve;\n");
  zuv::test::ZuvChild run(args("out"));
  ASSERT_TRUE(run.wait_for("zuv: paused at flowsolve")) << run.stderr_text();
  run.signal(SIGTERM);
  ASSERT_TRUE(run.wait_for("zuv: stop requested")) << run.stderr_text();
  run.resume();
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(128 + SIGTERM, WEXITSTATUS(status));
  const std::string log = read_file(dir("out") / "log.txt");
  EXPECT_TRUE(has(log, "ERROR: The run was interrupted by SIGTERM")) << log;
  EXPECT_FALSE(has(read_file(dir("out") / "listing.txt"), "Matching Information"));
}

// The stop comes in the middle of a solve of millions of arcs that lasts seconds: the solver
// looks for it every 1,000 pivots, so the run ends soon after, as any stopped run does. The
// sanitizers make the pivots and the run's closing records several times slower, so there the
// bound only asks that the stop comes well before the solve's end; the pricing before the first
// solve, some 5 s here, then takes over a minute on a busy machine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double kStopSeconds = 10.0;
constexpr std::chrono::seconds kFirstPollWait = std::chrono::minutes(10);
#else
constexpr double kStopSeconds = 2.0;
constexpr std::chrono::seconds kFirstPollWait = std::chrono::minutes(1);
#endif

TEST_F(MatchLimits, ASignalInTheMiddleOfALongSolveEndsTheRunWithinTwoSeconds) {
  // Mahalanobis matching without a caliper. OPTIMAL K:1 on 4,500 rows solves every pair at once
  // on the warm simplex; variable-ratio and full matching on 20,000 rows solve on a part of the
  // pairs, for many seconds; full matching on 6,000 rows solves its 7 million pairs at once on
  // LEMON, which cannot stop between pivots and so runs on a thread of its own. Each run pauses
  // at the first poll of its solve.
  const struct {
    const char *method;
    int rows;
    int sig;
  } cases[] = {{"optimal(k=1)", 4500, SIGTERM},
               {"varratio(kmin=1 kmax=3)", 20000, SIGINT},
               {"full(kmax=3 kmaxtreated=2)", 20000, SIGTERM},
               {"full(kmax=3 kmaxtreated=2)", 6000, SIGINT}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.method) + " on " + std::to_string(c.rows) + " rows");
    data(c.rows);
    const std::string out = std::string("out-") + std::string(c.method).substr(0, 3) + std::to_string(c.rows);
    program(std::string("match method=") + c.method + " distance=mah(lps var=(x)) caliper=.;",
            "%let _testpause = flowpivots;\n");
    zuv::test::ZuvChild run(args(out));
    ASSERT_TRUE(run.wait_for("zuv: paused at flowpivots", kFirstPollWait)) << run.stderr_text();
    run.signal(c.sig);
    ASSERT_TRUE(run.wait_for("zuv: stop requested")) << run.stderr_text();
    const auto resumed = std::chrono::steady_clock::now();
    run.resume();
    const int status = run.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
    EXPECT_LT(seconds, kStopSeconds);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(128 + c.sig, WEXITSTATUS(status));
    const std::string log = read_file(dir(out) / "log.txt");
    EXPECT_TRUE(has(log, std::string("ERROR: The run was interrupted by ") + (c.sig == SIGINT ? "SIGINT" : "SIGTERM")))
        << log;
    // Standard error is the log, besides the lines of the test's pause and of the signal.
    std::istringstream lines(run.stderr_text());
    std::string line, err;
    while (std::getline(lines, line)) {
      if (line.rfind("zuv: ", 0) != 0) err += line + "\n";
    }
    EXPECT_EQ(err, log);
    EXPECT_FALSE(has(read_file(dir(out) / "listing.txt"), "Matching Information"));
    EXPECT_TRUE(fs::exists(dir(out) / "output.json"));
  }
}

}  // namespace
