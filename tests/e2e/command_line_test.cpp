// What zuv says about itself: --version gives the release and the build stamp, --help every
// option with a line of its own and where the statements are described; neither runs the
// program.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/run_zuv.h"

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

}  // namespace
