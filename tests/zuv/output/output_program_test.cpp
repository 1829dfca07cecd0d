// A program run leaves the listing and report.html in its output folder: the report opens
// with its contents, a link to each step and to each step's warnings and errors, and heads
// each step, as the listing does, with its number, procedure and data set (and the BY
// variables of a step with groups).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/run_zuv.h"
#include "tests/support/text_files.h"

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
  for (size_t at = report.find("<section class=\"step\" id=\"step"); at != std::string::npos;
       at = report.find("<section class=\"step\" id=\"step", at + 1)) {
    ++steps;
  }
  EXPECT_EQ(2u, steps);
  std::error_code ec;
  fs::remove_all(out.parent_path(), ec);
}

size_t count_of(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(OutputProgram, TheReportHasContentsAndEveryStepItsHeading) {
  // Step 1 is clean; step 2 has two BY groups and a warning in each (a caliper that leaves
  // treated units unmatched); step 3 fails on a variable that is not there, before the
  // procedure sets its label: its heading names the procedure as the program does.
  const std::string program =
      "libname study 'data';\n"
      "proc quarnel data=study.obs; class t; psmodel t = x; run;\n"
      "proc quarnel data=study.groups region=allobs; by g; class t; psmodel t(treated='1') = x;\n"
      "  match method=greedy(k=1) distance=lps caliper=0.01; run;\n"
      "proc quarnel data=study.obs; class t; psmodel t = nothere; run;\n";
  const std::string groups =
      "g,t,x\nA,1,2\nA,0,3\nA,1,4\nA,0,2\nA,1,3\nA,0,5\nA,1,6\nA,0,4\n"
      "B,1,5\nB,0,3\nB,1,7\nB,0,6\nB,1,2\nB,0,4\nB,1,3\nB,0,8\n";
  const auto run =
      zuv::test::run_zuv(program, {}, {{"data/obs.csv", "t,x\n1,2\n0,3\n1,4\n0,6\n"}, {"data/groups.csv", groups}});
  EXPECT_EQ(2, run.exit_status) << run.log;
  ASSERT_EQ(2u, count_of(run.log, "WARNING: Some treated units in the support region have no matched control."))
      << run.log;
  const std::string report = read_all(fs::path(run.out_dir) / "report.html");

  const char *headings[] = {"Step 1: The QUARNEL Procedure on STUDY.OBS",
                            "Step 2: The QUARNEL Procedure on STUDY.GROUPS by g", "Step 3: QUARNEL on STUDY.OBS"};
  const size_t contents = report.find("<nav class=\"contents\">"), first_step = report.find("<section class=\"step\"");
  ASSERT_NE(std::string::npos, contents) << report;
  ASSERT_LT(contents, first_step) << "the contents come first";
  const std::string nav = report.substr(contents, first_step - contents);
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::string id = "step" + std::to_string(k);
    EXPECT_EQ(1u, count_of(nav, "<li><a href=\"#" + id + "\">" + headings[k - 1] + "</a>")) << nav;
    EXPECT_EQ(1u, count_of(report, "<section class=\"step\" id=\"" + id + "\">\n<h1>" + headings[k - 1] + "</h1>\n"))
        << report;
  }
  EXPECT_EQ(0u, count_of(nav, "href=\"#step1-messages\"")) << "a clean step has no link to its messages";
  EXPECT_EQ(1u, count_of(nav, "<a class=\"messages\" href=\"#step2-messages\">2 warnings</a>")) << nav;
  EXPECT_EQ(1u, count_of(nav, "<a class=\"messages\" href=\"#step3-messages\">1 error</a>")) << nav;
  // Each link goes to a place that is there: the messages open their step's section.
  for (const char *id : {"step2-messages", "step3-messages"}) {
    EXPECT_EQ(1u, count_of(report, std::string("<div class=\"messages\" id=\"") + id + "\">")) << id;
  }
  const size_t second = report.find("<section class=\"step\" id=\"step2\">");
  EXPECT_LT(second, report.find("<h2 class=\"by\">g=A</h2>", second));
  EXPECT_LT(report.find("<h2 class=\"by\">g=A</h2>"), report.find("<h2 class=\"by\">g=B</h2>"));

  // The listing heads the steps with output the same way.
  const std::string listing = read_all(fs::path(run.out_dir) / "listing.txt");
  EXPECT_EQ(1u, count_of(listing, std::string(headings[0]) + "\n")) << listing;
  EXPECT_EQ(1u, count_of(listing, std::string(headings[1]) + "\n")) << listing;
  EXPECT_LT(listing.find(headings[1]), listing.find(" g=A "));
  EXPECT_EQ(0u, count_of(listing, "Step 3")) << "a step without output has nothing listed";
  std::error_code ec;
  fs::remove_all(fs::path(run.out_dir).parent_path(), ec);
}

}  // namespace
