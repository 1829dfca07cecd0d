// The progress line: on a terminal (or with --progress) a step held in a phase for over a
// second shows it, drawn in place and taken away when the step ends, and log.txt never holds
// it; without a terminal (or with --no-progress) standard error is log.txt. The run is held at
// the start of its matching phase by the host's _testpause switch, so that the phase lasts as
// long as the test wants, whatever the machine's speed; a matching solved in rounds is held at
// its second solve, after the first round has said how far it is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"
#include "tests/support/zuv_child.h"

namespace fs = std::filesystem;

namespace {

using zuv::test::count_of;
using zuv::test::has;
using zuv::test::number_after;
using zuv::test::read_file;

constexpr char kErase[] = "\r\033[K";

// Standard error without the progress line: each drawing ("\r" TEXT "\033[K") and each erasure.
std::string without_line(const std::string &text) {
  static const std::regex drawing("\r[^\r\n]*\033\\[K");
  return std::regex_replace(text, drawing, "");
}

// Standard error without the pause point's own lines, which only the terminal gets.
std::string without_pause(const std::string &text) {
  static const std::regex pause("zuv: paused at [a-z]+\n");
  return std::regex_replace(text, pause, "");
}

class ProgressLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    fs::create_directories(dir("data"));
    std::ofstream(dir("data") / "obs.csv", std::ios::binary) << "t,x\n1,2\n0,3\n1,4\n0,1\n1,3\n0,2\n1,5\n0,4\n";
    std::ofstream(dir("program.zuv"), std::ios::binary)
        << "libname study '" << dir("data").string() << "';\n"
        << "%let _testpause = matching;\n"
        << "proc quarnel data=study.obs; class t; psmodel t = x; match method=greedy(k=1);\n"
        << "  output out=work.res ps=p; run;\n";
  }
  fs::path dir(const std::string &name) const { return fs::path(root_.path()) / name; }

  zuv::test::TempFolder root_{"zuv-progress"};
};

TEST_F(ProgressLine, ShowsOnATerminalOrWhenAskedAndNeverInTheLog) {
  struct Case {
    const char *what;
    bool terminal;
    std::vector<std::string> args;
    bool shown;
  } cases[] = {
      {"a terminal", true, {}, true},
      {"a pipe with --progress", false, {"--progress"}, true},
      {"a terminal with --no-progress", true, {"--no-progress"}, false},
      {"a pipe", false, {}, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir("out" + std::to_string(++n));
    std::vector<std::string> args = {"--out", out.string(), "--no-graphics"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(dir("program.zuv").string());
    zuv::test::ZuvChild run(args, {}, 0, 0, c.terminal);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("zuv: paused at matching")) << run.stderr_text();
    if (c.shown) {
      ASSERT_TRUE(run.wait_for("\rstep 1 QUARNEL: matching, ")) << run.stderr_text();
    } else {
      // Longer than a phase must last to be shown: a line that were drawn would be there now.
      std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    }
    run.resume();
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(1, WEXITSTATUS(status)) << run.stderr_text();  // the caliper's warning, as without a line

    const std::string err = run.stderr_text(), log = read_file(out / "log.txt");
    ASSERT_TRUE(has(log, "NOTE: Data set WORK.RES has 8 observations")) << log;
    EXPECT_FALSE(has(log, "\r") || has(log, "\033") || has(log, "QUARNEL: matching")) << log;
    EXPECT_EQ(1, count_of(err, "zuv: paused at matching\n")) << err;
    // Every log line reaches standard error whole, the line taken away before it and drawn after.
    EXPECT_EQ(log, without_pause(without_line(err))) << err;
    if (c.shown) {
      const size_t last_drawing = err.rfind("\rstep 1 QUARNEL: ");
      ASSERT_NE(std::string::npos, last_drawing);
      EXPECT_NE(std::string::npos, err.find(kErase, last_drawing)) << "the step's line is left drawn";
      EXPECT_TRUE(std::regex_search(err, std::regex("\rstep 1 QUARNEL: matching, [0-9]+ s\033\\[K"))) << err;
      EXPECT_TRUE(has(err, std::string(kErase) + "NOTE: Data set WORK.RES")) << err;
    } else {
      EXPECT_EQ(log, without_pause(err));
    }
  }
}

TEST_F(ProgressLine, IsTakenAwayWhenASignalEndsTheRun) {
  for (int signals : {1, 2}) {  // the step stops at its next safe point, or the process at once
    SCOPED_TRACE(signals);
    const fs::path out = dir("out-signal" + std::to_string(signals));
    zuv::test::ZuvChild run({"--out", out.string(), "--no-graphics", dir("program.zuv").string()}, {}, 0, 0, true);
    ASSERT_TRUE(run.wait_for("\rstep 1 QUARNEL: matching, ")) << run.stderr_text();
    run.signal(SIGINT);
    ASSERT_TRUE(run.wait_for("zuv: stop requested")) << run.stderr_text();
    if (signals == 2) {
      // Not within a second of the first, which would make it the same request.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      run.signal(SIGINT);
    } else {
      run.resume();
    }
    const int status = run.wait();
    if (signals == 2)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
    const std::string err = run.stderr_text();
    const size_t last_drawing = err.rfind("\rstep 1 QUARNEL: ");
    ASSERT_NE(std::string::npos, last_drawing) << err;
    EXPECT_NE(std::string::npos, err.find(kErase, last_drawing)) << "the line is left drawn";
    EXPECT_FALSE(has(read_file(out / "log.txt"), "\033")) << read_file(out / "log.txt");
  }
}

// A variable-ratio or full matching solved in rounds says which round it is in and what it is
// doing: a solve, which cannot be counted, for how long it has run; the pricing, how many of
// the support region's treated units it has priced; each with the arcs held. On these 6,000 rows
// each method solves in more than one round, so the run held at its second solve shows that
// solve (the analysis tests follow the counts).
TEST_F(ProgressLine, AFlowMatchingInRoundsShowsItsRoundWhatItDoesAndTheArcsHeld) {
  {
    std::ofstream out(dir("data") / "rounds.csv", std::ios::binary);
    out << "t,x\n";
    for (int i = 0; i < 6000; ++i) {
      const double x = std::fmod(i * 0.618033988749895, 1.0) * 4 - 2;
      out << ((i * 7919) % 100 < 20 + 15 * (x + 2) / 4 * 2 ? 1 : 0) << "," << x << "\n";
    }
  }
  static const std::regex line(
      "\rstep 1 QUARNEL: matching, round ([0-9,]+), (solving for [0-9]+ s|pricing, ([0-9,]+) of "
      "([0-9,]+) treated units), ([0-9,]+) arcs held, [0-9]+ s\033\\[K");
  const auto number = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return std::stol(text);
  };
  for (const char *method : {"varratio(kmin=1 kmax=3)", "full(kmax=3 kmaxtreated=2)"}) {
    SCOPED_TRACE(method);
    const fs::path out = dir(std::string("out-") + std::string(method).substr(0, 3));
    std::ofstream(dir("rounds.zuv"), std::ios::binary)
        << "libname study '" << dir("data").string() << "';\n"
        << "%let _testpause = flowresolve;\n"
        << "%let _testflowwholemost = 0;\n"
        << "proc quarnel data=study.rounds; class t; psmodel t(treated='1') = x;\n"
        << "  match method=" << method << " distance=lps; run;\n";
    zuv::test::ZuvChild run({"--out", out.string(), "--no-graphics", dir("rounds.zuv").string()}, {}, 0, 0, true);
    ASSERT_TRUE(run.wait_for("zuv: paused at flowresolve")) << run.stderr_text();
    ASSERT_TRUE(run.wait_for("matching, round 2, solving for ")) << run.stderr_text();
    run.resume();
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status << run.stderr_text();

    const std::string err = run.stderr_text(), listing = read_file(out / "listing.txt");
    const double region = number_after(listing, "Support Region Obs (Treated)");
    const double arcs = number_after(listing, "Arcs Held by the Solver");
    ASSERT_FALSE(std::isnan(region) || std::isnan(arcs)) << listing;
    ASSERT_GT(region, 1000);
    int drawn = 0;
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator(); ++it, ++drawn) {
      const std::smatch &m = *it;
      EXPECT_GE(number(m[1].str()), 1) << m[0].str();
      EXPECT_LE(number(m[5].str()), arcs) << m[0].str();
      if (m[3].matched) {
        EXPECT_LE(number(m[3].str()), number(m[4].str())) << m[0].str();
        EXPECT_EQ(region, number(m[4].str())) << m[0].str();
      }
    }
    EXPECT_GT(drawn, 0) << err;
    // No count of the phase outside its rounds, which could stand at its total while rounds go on.
    EXPECT_FALSE(std::regex_search(err, std::regex("QUARNEL: matching, [0-9,]+ of"))) << err;
    EXPECT_FALSE(has(read_file(out / "log.txt"), "QUARNEL: matching")) << read_file(out / "log.txt");
  }
}

}  // namespace
