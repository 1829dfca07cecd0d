// SIGINT, SIGTERM and SIGHUP during a run, and a standard output or error that is closed: the
// run stops at its next safe point, keeps what ran in its results and leaves no temporary
// file; signals within a second of the first are one request, and one that comes later ends the
// run at once. The run is paused at a known point (the host's _testpause switch) when the test
// signals it, so nothing here depends on how fast the run is; only the gap between two signals
// is timed, from the test's side.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"
#include "tests/support/zuv_child.h"

namespace interrupts_test {

namespace fs = std::filesystem;

namespace {

using zuv::test::has;
using zuv::test::left_behind;
using zuv::test::read_file;

void write(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    fs::create_directories(dir("data"));
    write(dir("data") / "obs.csv", "t,x\n1,2\n0,3\n1,4\n0,1\n1,3\n0,2\n");
    // The first step ends before the signal; the second is paused at its first output row; the
    // third must not run.
    write(dir("program.zuv"),
          "libname study '" + dir("data").string() +
              "';\n"
              "proc quarnel data=study.obs; class t; psmodel t = x; output out=work.first ps=p; run;\n"
              "%let _testpause = write;\n"
              "proc quarnel data=study.obs; class t; psmodel t = x; output out=work.res ps=p; run;\n"
              "proc quarnel data=study.obs; class t; psmodel t = x; output out=work.third ps=p; run;\n");
  }
  fs::path dir(const std::string &name) const { return fs::path(root_.path()) / name; }

  zuv::test::TempFolder root_{"zuv-interrupt"};
};

// Stops a run held at a pause point with the signal and lets it go on to its end: its exit
// status, -1 when it did not pause there or did not exit.
int stopped_at(zuv::test::ZuvChild &run, const std::string &point, int sig = SIGTERM) {
  if (!run.wait_for("zuv: paused at " + point)) return -1;
  run.signal(sig);
  if (!run.wait_for("zuv: stop requested")) return -1;
  run.resume();
  const int status = run.wait();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Interrupts, ASignalMidStepStopsTheRunAtTheNextSafePointAndKeepsWhatRan) {
  struct Case {
    int sig;
    bool own_work;  // --work names a library that holds an older RES; else WORK is under TMPDIR
  } cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGINT, false}, {SIGTERM, false}};
  for (const Case &c : cases) {
    const std::string name = std::string(c.sig == SIGINT ? "SIGINT" : "SIGTERM") + (c.own_work ? "-work" : "-tmp");
    SCOPED_TRACE(name);
    const fs::path out = dir("out-" + name), work = dir("work-" + name), tmp = dir("tmp-" + name);
    fs::create_directories(work);
    fs::create_directories(tmp);
    write(work / "res.csv", "t,x\n9,9\n");
    std::vector<std::string> args = {"--out", out.string(), "--no-graphics"};
    if (c.own_work) args.insert(args.end(), {"--work", work.string()});
    args.push_back(dir("program.zuv").string());
    zuv::test::ZuvChild run(args, {"TMPDIR=" + tmp.string()});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("zuv: paused at write")) << run.stderr_text();
    run.signal(c.sig);
    ASSERT_TRUE(run.wait_for("zuv: stop requested")) << run.stderr_text();
    run.resume();
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(128 + c.sig, WEXITSTATUS(status));  // 130 and 143, as shells report them

    const std::string log = read_file(out / "log.txt");
    const std::string said =
        std::string("ERROR: The run was interrupted by ") + (c.sig == SIGINT ? "SIGINT" : "SIGTERM");
    EXPECT_TRUE(has(log, said)) << log;
    EXPECT_FALSE(has(log, "WORK.THIRD")) << log;
    // Every step that ran is recorded: the first whole, the second ended by the stop.
    const nlohmann::json record = nlohmann::json::parse(read_file(out / "output.json"), nullptr, false);
    ASSERT_TRUE(record.is_object()) << read_file(out / "output.json");
    ASSERT_EQ(2u, record["steps"].size());
    EXPECT_TRUE(record["steps"][0]["failure"].is_null());
    EXPECT_EQ(0, record["steps"][0]["status"]);
    EXPECT_EQ(9000, record["steps"][1]["failure"]);
    bool recorded = false;
    for (const auto &m : record["steps"][1]["messages"]) recorded = recorded || m["number"] == "interrupted";
    EXPECT_TRUE(recorded) << record["steps"][1]["messages"].dump();
    EXPECT_TRUE(has(read_file(out / "report.html"), "<html")) << "report.html";
    EXPECT_TRUE(fs::is_regular_file(out / "listing.txt"));
    EXPECT_TRUE(left_behind(out).empty());
    if (c.own_work) {
      EXPECT_EQ("t,x\n9,9\n", read_file(work / "res.csv"));  // the stopped step's data set is not put in place
      EXPECT_TRUE(fs::is_regular_file(work / "first.csv"));
      EXPECT_FALSE(fs::exists(work / "third.csv"));
      EXPECT_TRUE(left_behind(work).empty()) << left_behind(work)[0];
    }
    EXPECT_TRUE(fs::is_empty(tmp)) << "the WORK folder under TMPDIR is left";
  }
}

TEST_F(Interrupts, ASecondSignalASecondLaterEndsTheRunAtOnceAndLeavesNoTemporaryFile) {
  struct Case {
    int sig;
    bool own_work;  // the stopped step's temporary rows are in --work; else WORK is under TMPDIR
  } cases[] = {{SIGINT, true}, {SIGINT, false}, {SIGTERM, true}, {SIGTERM, false}};
  struct Run {
    const Case &c;
    fs::path out, work, tmp;
    std::unique_ptr<zuv::test::ZuvChild> child;
  };
  std::vector<Run> runs;
  for (const Case &c : cases) {
    const std::string name = std::to_string(c.sig) + (c.own_work ? "-work" : "-tmp");
    Run r{c, dir("out" + name), dir("work" + name), dir("tmp" + name), nullptr};
    fs::create_directories(r.work);
    fs::create_directories(r.tmp);
    std::vector<std::string> args = {"--out", r.out.string(), "--no-graphics"};
    if (c.own_work) args.insert(args.end(), {"--work", r.work.string()});
    args.push_back(dir("program.zuv").string());
    r.child = std::make_unique<zuv::test::ZuvChild>(args, std::vector<std::string>{"TMPDIR=" + r.tmp.string()});
    runs.push_back(std::move(r));
  }
  // The runs side by side, each held at its pause: only the second signal can end it.
  for (Run &r : runs) {
    SCOPED_TRACE(r.out.string());
    ASSERT_TRUE(r.child->wait_for("zuv: paused at write")) << r.child->stderr_text();
    if (r.c.own_work) {
      bool rows_started = false;  // the paused step has its rows' temporary file open
      for (const std::string &name : left_behind(r.work))
        rows_started = rows_started || name.rfind(".res.csv.", 0) == 0;
      EXPECT_TRUE(rows_started);
    }
    r.child->signal(r.c.sig);
    ASSERT_TRUE(r.child->wait_for("zuv: stop requested")) << r.child->stderr_text();
  }
  // Within a second of the first, a signal is the same request; this one comes later.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (Run &r : runs) r.child->signal(r.c.sig);
  for (Run &r : runs) {
    SCOPED_TRACE(r.out.string());
    const int status = r.child->wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == r.c.sig) << status;
    EXPECT_TRUE(left_behind(r.work).empty()) << left_behind(r.work)[0];
    EXPECT_TRUE(left_behind(r.out).empty());
    EXPECT_TRUE(fs::is_empty(r.tmp)) << "the WORK folder under TMPDIR is left";
  }
}

// timeout(1), a kill of a process group and some job schedulers send SIGTERM twice, microseconds
// apart: signals within a second of the first are one request, and the run stops with its record.
TEST_F(Interrupts, SignalsWithinASecondOfTheFirstAreOneRequestToStop) {
  for (const int apart_ms : {0, 1, 10}) {
    SCOPED_TRACE(apart_ms);
    const fs::path out = dir("out-apart" + std::to_string(apart_ms)),
                   work = dir("work-apart" + std::to_string(apart_ms));
    fs::create_directories(work);
    zuv::test::ZuvChild run(
        {"--out", out.string(), "--work", work.string(), "--no-graphics", dir("program.zuv").string()});
    ASSERT_TRUE(run.wait_for("zuv: paused at write")) << run.stderr_text();
    run.signal(SIGTERM);
    if (apart_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(apart_ms));
    run.signal(SIGTERM);
    ASSERT_TRUE(run.wait_for("zuv: stop requested")) << run.stderr_text();
    run.resume();
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(143, WEXITSTATUS(status));
    const std::string log = read_file(out / "log.txt");
    EXPECT_EQ(1, zuv::test::count_of(log, "ERROR: The run was interrupted by SIGTERM")) << log;
    const nlohmann::json record = nlohmann::json::parse(read_file(out / "output.json"), nullptr, false);
    ASSERT_TRUE(record.is_object()) << log;
    ASSERT_EQ(2u, record["steps"].size());
    EXPECT_EQ(9000, record["steps"][1]["failure"]);
    EXPECT_TRUE(has(read_file(out / "report.html"), "<html"));
    EXPECT_TRUE(left_behind(work).empty()) << left_behind(work)[0];
  }
}

// A stop that comes while the results are written finds them whole, and still ends the run as a
// stop: with its ERROR line and exit status.
TEST_F(Interrupts, AStopWhileTheResultsAreWrittenStillEndsTheRunAsAStop) {
  write(dir("last.zuv"), "libname study '" + dir("data").string() +
                             "';\n%let _testpause = results;\n"
                             "proc quarnel data=study.obs; class t; psmodel t = x; run;\n");
  zuv::test::ZuvChild run({"--out", dir("out").string(), "--no-graphics", dir("last.zuv").string()});
  ASSERT_EQ(130, stopped_at(run, "results", SIGINT)) << run.stderr_text();
  const std::string log = read_file(dir("out") / "log.txt");
  EXPECT_TRUE(has(log, "ERROR: The run was interrupted by SIGINT")) << log;
  const nlohmann::json record = nlohmann::json::parse(read_file(dir("out") / "output.json"), nullptr, false);
  ASSERT_TRUE(record.is_object()) << log;
  ASSERT_EQ(1u, record["steps"].size());
  EXPECT_EQ(0, record["steps"][0]["status"]);  // the step itself had ended well
}

// A stop while a drawing of many marks is being made is heard inside it: the drawing reaches its
// stop point, gives itself up, and the step ends with its record.
TEST_F(Interrupts, AStopDuringALargeDrawingIsHeardAtItsStopPoint) {
  std::string rows = "t,x\n";
  for (int i = 0; i < 40000; ++i) {  // the larger x, the likelier the treatment
    const int x = i % 997;
    rows += std::to_string(i * 31 % 997 < (x + 200) / 2 ? 1 : 0) + "," + std::to_string(x) + "\n";
  }
  write(dir("data") / "large.csv", rows);
  const fs::path out = dir("out-drawing"), program = dir("drawing.zuv");
  write(program, "libname study '" + dir("data").string() +
                     "';\n%let _testpause = drawing;\n"
                     "proc quarnel data=study.large; class t; psmodel t = x; assess var=(x) / plots=cloud; run;\n");
  zuv::test::ZuvChild run({"--out", out.string(), "--work", dir("work-drawing").string(), program.string()});
  ASSERT_EQ(143, stopped_at(run, "drawing")) << run.stderr_text();
  const std::string log = read_file(out / "log.txt");
  EXPECT_TRUE(has(log, "ERROR: The run was interrupted by SIGTERM")) << log;
  const nlohmann::json record = nlohmann::json::parse(read_file(out / "output.json"), nullptr, false);
  ASSERT_TRUE(record.is_object()) << log;
  EXPECT_EQ(9000, record["steps"][0]["failure"]);
  for (const auto &e : fs::directory_iterator(out / "graphs"))  // the drawing given up is not there
    EXPECT_FALSE(e.path().extension() == ".png" && e.path().string().find("CloudPlot") != std::string::npos)
        << e.path();
}

// The lines of standard error that the log has too: all but the test switch's own.
std::string logged_part(const std::string &stderr_text) {
  std::istringstream in(stderr_text);
  std::string line, kept;
  while (std::getline(in, line)) {
    if (line.rfind("zuv: ", 0) != 0) kept += line + "\n";
  }
  return kept;
}

// A signal in each long phase of a step ends the step there, with the same record as anywhere
// else: the ERROR line naming the signal in log.txt as on standard error, exit status 128 plus
// the signal, output.json, listing.txt and report.html, the older data set left as it was, and
// no temporary file, the WORK folder under TMPDIR included. SIGHUP (the terminal or the ssh
// session went away) does what SIGTERM does.
TEST_F(Interrupts, ASignalInEachPhaseOfAStepEndsItWithItsRecordWritten) {
  std::string rows = "t,x,c\n";
  for (int i = 0; i < 40; ++i)
    rows += std::to_string(i % 3 == 0 ? 1 : 0) + "," + std::to_string(i % 7) + "." + std::to_string(i) + "," +
            std::to_string(i % 2) + "\n";
  write(dir("data") / "many.csv", rows);
  struct Case {
    const char *phase;
    int sig;
    const char *name;
  } cases[] = {{"read", SIGTERM, "SIGTERM"},  {"sort", SIGTERM, "SIGTERM"},   {"graph", SIGTERM, "SIGTERM"},
               {"draw", SIGTERM, "SIGTERM"},  {"write", SIGTERM, "SIGTERM"},  {"read", SIGHUP, "SIGHUP"},
               {"fitting", SIGHUP, "SIGHUP"}, {"matching", SIGHUP, "SIGHUP"}, {"graph", SIGHUP, "SIGHUP"}};
  for (const Case &c : cases) {
    const std::string name = std::string(c.phase) + "-" + c.name;
    SCOPED_TRACE(name);
    const fs::path out = dir("out-" + name), results = dir("res-" + name), tmp = dir("tmp-" + name),
                   program = dir(name + ".zuv");
    fs::create_directories(results);
    fs::create_directories(tmp);
    write(results / "res.csv", "t,x\n9,9\n");
    write(program, "libname study '" + dir("data").string() + "';\nlibname res '" + results.string() +
                       "';\n%let _testpause = " + c.phase +
                       ";\n"
                       "proc quarnel data=study.many; class t c; psmodel t = x c;\n"
                       "  match method=greedy(k=1) caliper=.; assess var=(x c) / plots=all;\n"
                       "  output out=res.res ps=p matchid=m; run;\n");
    zuv::test::ZuvChild run({"--out", out.string(), program.string()}, {"TMPDIR=" + tmp.string()});
    ASSERT_EQ(128 + c.sig, stopped_at(run, c.phase, c.sig)) << run.stderr_text();
    const std::string log = read_file(out / "log.txt");
    EXPECT_EQ(logged_part(run.stderr_text()), log);
    EXPECT_TRUE(has(log, std::string("ERROR: The run was interrupted by ") + c.name)) << log;
    EXPECT_TRUE(has(log, "ERROR: The QUARNEL step 1 ended with failure code 9000.")) << log;
    const nlohmann::json record = nlohmann::json::parse(read_file(out / "output.json"), nullptr, false);
    ASSERT_TRUE(record.is_object()) << log;
    ASSERT_EQ(1u, record["steps"].size());
    EXPECT_EQ(9000, record["steps"][0]["failure"]);
    EXPECT_EQ("ERROR", record["steps"][0]["severity"]);
    EXPECT_TRUE(has(read_file(out / "report.html"), "<html"));
    EXPECT_TRUE(fs::is_regular_file(out / "listing.txt"));
    EXPECT_EQ("t,x\n9,9\n", read_file(results / "res.csv"));
    EXPECT_FALSE(has(log, "cannot be written")) << log;  // drawings a stop left out are no failures
    EXPECT_TRUE(left_behind(results).empty()) << left_behind(results)[0];
    EXPECT_TRUE(left_behind(out).empty()) << left_behind(out)[0];
    EXPECT_TRUE(fs::is_empty(tmp)) << "the WORK folder under TMPDIR is left";
  }
}

// A standard output or error whose reader has gone (`zuv ... | head`) stops the run at the next
// step rather than ending it by SIGPIPE: its results are written, for the steps that ran, and
// the WORK folder is removed.
TEST_F(Interrupts, AClosedStandardOutputOrErrorStopsTheRunWithItsResults) {
  struct Case {
    zuv::test::ZuvChild::Closed closed;
    const char *stream;
    size_t steps;  // the listing of the first step meets a closed output; the first log line an error
  } cases[] = {{zuv::test::ZuvChild::Closed::output, "standard output", 1},
               {zuv::test::ZuvChild::Closed::error, "standard error", 0}};
  write(dir("steps.zuv"), "libname study '" + dir("data").string() +
                              "';\n"
                              "proc quarnel data=study.obs; class t; psmodel t = x; run;\n"
                              "proc quarnel data=study.obs; class t; psmodel t = x; run;\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stream);
    const std::string name = c.steps == 1 ? "output" : "error";
    const fs::path out = dir("closed-" + name), tmp = dir("closed-tmp-" + name);
    fs::create_directories(tmp);
    zuv::test::ZuvChild run({"--out", out.string(), "--no-graphics", dir("steps.zuv").string()},
                            {"TMPDIR=" + tmp.string()}, 0, 0, false, c.closed);
    ASSERT_TRUE(run.started());
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;  // not ended by SIGPIPE
    EXPECT_EQ(128 + SIGPIPE, WEXITSTATUS(status));
    const std::string log = read_file(out / "log.txt");
    EXPECT_TRUE(has(log, std::string("ERROR: The run was stopped because its ") + c.stream + " was closed (SIGPIPE)"))
        << log;
    const nlohmann::json record = nlohmann::json::parse(read_file(out / "output.json"), nullptr, false);
    ASSERT_TRUE(record.is_object()) << log;
    ASSERT_EQ(c.steps, record["steps"].size()) << log;
    if (c.steps == 1) {
      EXPECT_TRUE(record["steps"][0]["failure"].is_null()) << log;
    }
    EXPECT_TRUE(has(read_file(out / "report.html"), "<html"));
    EXPECT_TRUE(left_behind(out).empty()) << left_behind(out)[0];
    EXPECT_TRUE(fs::is_empty(tmp)) << "the WORK folder under TMPDIR is left";
  }
}

}  // namespace

}  // namespace interrupts_test
