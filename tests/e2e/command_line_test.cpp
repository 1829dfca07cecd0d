// What zuv says about itself: --version gives the release and the build stamp, --help every
// option with a line of its own and where the statements are described; neither runs the
// program. Only what it documents changes what it writes: the traces come with --debug alone.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <regex>
#include <string>

#include "tests/support/run_zuv.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"
#include "tests/support/zuv_child.h"

namespace {

using zuv::test::run_zuv;

TEST(CommandLine, VersionGivesTheReleaseAndTheBuildStamp) {
  const auto run = run_zuv("proc quarnel; run;\n", {"--version"});
  EXPECT_EQ(0, run.exit_status) << run.stderr_text;
  EXPECT_TRUE(std::regex_match(
      run.stdout_text,
      std::regex(R"(zuv 1\.0 \(QUARNEL 1\.0\), build QRN010-[0-9]{6}-0001 of [A-Z][a-z]{2} [0-9]{2} [0-9]{4}\n)")))
      << run.stdout_text;
  EXPECT_EQ("", run.stderr_text);
  EXPECT_TRUE(run.record.is_null());  // nothing ran
}

TEST(CommandLine, HelpGivesEveryOptionALineAndPointsToTheGuide) {
  for (const char *asked : {"--help", "-h"}) {
    SCOPED_TRACE(asked);
    const auto run = run_zuv("proc quarnel; run;\n", {asked});
    EXPECT_EQ(0, run.exit_status) << run.stderr_text;
    EXPECT_EQ(0u, run.stdout_text.find("usage: zuv ")) << run.stdout_text;
    for (const char *option : {"--out DIR", "--work DIR", "--lib NAME=DIR", "--let NAME=VALUE", "--option NAME=VALUE",
                               "--debug TEXT", "--module PATH", "--no-graphics", "--dump-statements", "--progress",
                               "--no-progress", "--help, -h", "--version"}) {
      EXPECT_NE(std::string::npos, run.stdout_text.find(std::string("\n  ") + option + "  ")) << option;
    }
    EXPECT_NE(std::string::npos, run.stdout_text.find("docs/guide.md"));
    EXPECT_TRUE(run.record.is_null());
  }
  // A mistake shows the usage alone, and how to see the rest.
  const auto wrong = run_zuv("proc quarnel; run;\n", {"--colour"});
  EXPECT_EQ(2, wrong.exit_status);
  EXPECT_NE(std::string::npos, wrong.stderr_text.find("zuv --help | --version")) << wrong.stderr_text;
  EXPECT_EQ(std::string::npos, wrong.stderr_text.find("--out DIR   ")) << wrong.stderr_text;
}

// A variable DEBUG in the environment (which other programs set for themselves) is not read:
// the log is the same with it as without, while --debug with the same text gives the parser's
// trace.
TEST(CommandLine, OnlyTheDebugOptionTurnsOnTheTraces) {
  zuv::test::TempFolder root("zuv-debug");
  ASSERT_FALSE(root.path().empty());
  root.write("obs.csv", "t,x\n1,2\n0,3\n1,4\n0,1\n1,3\n0,2\n");
  root.write("program.zuv",
             "libname study '" + root.path() + "';\nproc quarnel data=study.obs; class t; psmodel t = x; run;\n");
  const auto log_of = [&](const std::string &out, const std::vector<std::string> &env,
                          const std::vector<std::string> &extra) {
    std::vector<std::string> args = {"--out", root.file(out), "--no-graphics", "--no-progress"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(root.file("program.zuv"));
    zuv::test::ZuvChild run(args, env);
    EXPECT_TRUE(run.started());
    run.resume();
    const int status = run.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.stderr_text();
    return zuv::test::read_file(root.file(out) + "/log.txt");
  };
  const std::string plain = log_of("plain", {}, {});
  ASSERT_NE(std::string::npos, plain.find("NOTE: Library STUDY is the folder")) << plain;
  for (const char *value : {"async", "SYN SEM", "1"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(plain, log_of("env", {std::string("DEBUG=") + value}, {}));
  }
  const std::string traced = log_of("option", {}, {"--debug", "async"});
  EXPECT_GT(zuv::test::count_of(traced, "\n"), zuv::test::count_of(plain, "\n") + 20) << traced;
}

}  // namespace
