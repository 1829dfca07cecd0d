// A program run leaves the listing and report.html in its output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/run_zuv.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OutputProgram, EveryRunWritesTheListingAndTheReport) {
  const char step[] = "proc quarnel data=study.obs; class t; psmodel t = x; run;\n";
  const auto run = zuv::test::run_zuv(std::string("libname study 'data';\n") + step + step, {},
                                      {{"data/obs.csv", "t,x\n1,2\n0,3\n1,4\n0,6\n"}});
  EXPECT_EQ(0, run.exit_status) << run.log;
  const fs::path out = run.out_dir;
  ASSERT_TRUE(fs::exists(out / "listing.txt"));
  EXPECT_EQ(run.stdout_text, read_all(out / "listing.txt"));
  const std::string report = read_all(out / "report.html");
  EXPECT_EQ(0u, report.find("<!DOCTYPE html>"));
  size_t steps = 0;
  for (size_t at = report.find("<section class=\"step\">"); at != std::string::npos;
       at = report.find("<section class=\"step\">", at + 1)) {
    ++steps;
  }
  EXPECT_EQ(2u, steps);
  std::error_code ec;
  fs::remove_all(out.parent_path(), ec);
}

}  // namespace
