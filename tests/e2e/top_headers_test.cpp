// The headers of LargestWgtObs and MatchMostObs as the listing and report.html show them: each
// ID column headed by its variable's name under its group's span, and the scaled weights by
// what they hold together with the unit they were divided by (3 treated and 4 controls: the
// ATE units 7/3 and 7/4, the ATT unit 3/4).
#include <gtest/gtest.h>

#include "tests/support/run_zuv.h"

namespace top_headers_test {

namespace {

// Each row's position is the Observation number the tables show, so c4 in the seventh row is
// listed as 7. The id values are text and the code values numbers, which gives the two ID columns
// different alignment and different classes in the HTML heads. Within each treatment group the p
// values are distinct, so the order by weight has no ties.
const char kData[] =
    "id,code,treat,p\nt1,11,1,0.62\nt2,12,1,0.48\nt3,13,1,0.81\nc1,21,0,0.22\nc2,22,0,0.41\n"
    "c3,23,0,0.12\nc4,24,0,0.57\n";
// Three steps, each asked for one of the tables in kCases, in the same order. The first names both
// ID variables, the second only id and the third only code, so the ID columns under a span vary in
// number and type. The first and third both produce LargestWgtObs, with ATE and then ATT weights.
const char kProgram[] =
    "libname study 'data';\n"
    "proc quarnel data=study.d region=allobs;\n"
    "  class treat; id id code; psdata treatvar=treat(treated='1') ps=p;\n"
    "  psweight weight=atewgt;\n"
    "  assess ps / nlargestwgt=2;\n"
    "run;\n"
    "proc quarnel data=study.d region=allobs;\n"
    "  class treat; id id; psdata treatvar=treat(treated='1') ps=p;\n"
    "  match method=full(kmax=2 kmaxtreated=2) distance=ps caliper=.;\n"
    "  assess ps / nmatchmost=2;\n"
    "run;\n"
    "proc quarnel data=study.d region=allobs;\n"
    "  class treat; id code; psdata treatvar=treat(treated='1') ps=p;\n"
    "  psweight weight=attwgt;\n"
    "  assess ps / nlargestwgt=2;\n"
    "run;\n";

// The listing's table whose title line holds `title`, from that line up to its second empty
// line (after the title block and after the rows), searched from `from`.
std::string listing_table(const std::string &listing, const std::string &title, size_t *from) {
  // When the title is missing, the position stays unchanged, so a later case still searches from
  // where this one began.
  const size_t at = listing.find(title, *from);
  if (at == std::string::npos) return "";
  // Backing up to the line's start keeps the spaces that centre the title, which the expected
  // texts include. A title on the very first line has no newline before it and starts at 0.
  size_t start = listing.rfind('\n', at);
  start = start == std::string::npos ? 0 : start + 1;
  size_t end = listing.find("\n\n", start);
  // Adding 2 steps over the empty line just found; searching from the same place would find it
  // again and cut the table off before its headers and rows.
  if (end != std::string::npos) end = listing.find("\n\n", end + 2);
  if (end == std::string::npos) end = listing.size();
  *from = end;
  // The extra character is the newline ending the last row; the empty line after it is left out.
  // If the table runs to the end of the text, substr clamps the length.
  return listing.substr(start, end + 1 - start);
}

// The head of the report's n-th table named `name`.
std::string html_head(const std::string &report, const std::string &name, int n) {
  // Counting starts at 0: for n = 1 the first pass finds the first table of the name and the
  // second pass, starting one character further on, finds the next. The closing quote in the
  // pattern keeps a longer name with the same beginning from matching.
  size_t at = 0;
  for (int k = 0; k <= n; ++k) {
    at = report.find("data-name=\"" + name + "\"", k == 0 ? 0 : at + 1);
    if (at == std::string::npos) return "";
  }
  const size_t start = report.find("<thead>", at), end = report.find("</thead>", at);
  if (start == std::string::npos || end == std::string::npos) return "";
  // The 8 is the length of the closing thead tag, so the result holds both tags, as the expected
  // texts do.
  return report.substr(start, end + 8 - start);
}

// The listing is searched by title and the report by name and nth, so a table that appears twice
// is told apart by search position in one and by count in the other.
struct Case {
  const char *title, *name;
  int nth;  // among the tables of that name
  // Whole expected texts, compared character for character, so column widths, padding and line
  // breaks count too.
  const char *listing, *html;
};

const Case kCases[] = {
    {"Observations with the Largest Weights", "LargestWgtObs", 0,
     "                                   Observations with the Largest Weights\n"
     "                                                 ATE Weight\n"
     "\n"
     "---------------- Treated (treat = 1) ----------------  ---------------- Control (treat = 0) ----------------\n"
     "                                               Scaled                                                 Scaled\n"
     "                                               Weight                                                 Weight\n"
     "                                            (Weight /                                              (Weight /\n"
     "Observation  id          code      Weight     2.3333)  Observation  id          code      Weight       1.75)\n"
     "          2  t2            12      2.0833      0.8929            7  c4            24      2.3256      1.3289\n"
     "          1  t1            11      1.6129      0.6912            5  c2            22      1.6949      0.9685\n",
     "<thead>\n"
     "<tr><th class=\"span\" colspan=\"5\" scope=\"colgroup\">Treated (treat = 1)</th>"
     "<th class=\"span\" colspan=\"5\" scope=\"colgroup\">Control (treat = 0)</th></tr>\n"
     "<tr><th scope=\"col\" class=\"num\">Observation</th><th scope=\"col\" class=\"text\">id</th>"
     "<th scope=\"col\" class=\"num\">code</th><th scope=\"col\" class=\"num\">Weight</th>"
     "<th scope=\"col\" class=\"num\">Scaled Weight (Weight / 2.3333)</th>"
     "<th scope=\"col\" class=\"num\">Observation</th><th scope=\"col\" class=\"text\">id</th>"
     "<th scope=\"col\" class=\"num\">code</th><th scope=\"col\" class=\"num\">Weight</th>"
     "<th scope=\"col\" class=\"num\">Scaled Weight (Weight / 1.75)</th></tr>\n"
     "</thead>"},
    {"Most Frequently Matched Observations", "MatchMostObs", 0,
     "                                Most Frequently Matched Observations\n"
     "\n"
     "                        -- Treated (treat = 1) --  -- Control (treat = 0) --\n"
     "                                          Matched                    Matched\n"
     "                        Observation  id  Controls  Observation  id   Treated\n"
     "                                  2  t2         2            6  c3         1\n"
     "                                  1  t1         1            4  c1         1\n",
     "<thead>\n"
     "<tr><th class=\"span\" colspan=\"3\" scope=\"colgroup\">Treated (treat = 1)</th>"
     "<th class=\"span\" colspan=\"3\" scope=\"colgroup\">Control (treat = 0)</th></tr>\n"
     "<tr><th scope=\"col\" class=\"num\">Observation</th><th scope=\"col\" class=\"text\">id</th>"
     "<th scope=\"col\" class=\"num\">Matched Controls</th><th scope=\"col\" class=\"num\">Observation</th>"
     "<th scope=\"col\" class=\"text\">id</th><th scope=\"col\" class=\"num\">Matched Treated</th></tr>\n"
     "</thead>"},
    // ATT weights leave the treated units out of the list: one span, the control unit 3/4.
    {"Observations with the Largest Weights", "LargestWgtObs", 1,
     "                               Observations with the Largest Weights\n"
     "                                             ATT Weight\n"
     "\n"
     "                         -------------- Control (treat = 0) --------------\n"
     "                                                                    Scaled\n"
     "                                                                    Weight\n"
     "                                                                 (Weight /\n"
     "                         Observation          code      Weight       0.75)\n"
     "                                   7            24      1.3256      1.7674\n"
     "                                   5            22      0.6949      0.9266\n",
     "<thead>\n"
     "<tr><th class=\"span\" colspan=\"4\" scope=\"colgroup\">Control (treat = 0)</th></tr>\n"
     "<tr><th scope=\"col\" class=\"num\">Observation</th><th scope=\"col\" class=\"num\">code</th>"
     "<th scope=\"col\" class=\"num\">Weight</th><th scope=\"col\" class=\"num\">Scaled Weight (Weight / "
     "0.75)</th></tr>\n"
     "</thead>"},
};

// A single run supplies both outputs, so the listing and the report are checked against the same
// results.
TEST(TopListHeaders, ListingAndReportNameWhatEachColumnHolds) {
  const auto run = zuv::test::run_zuv(kProgram, {}, {{"data/d.csv", kData}});
  // Stops the test with the log when the run fails, before its output files are read.
  ASSERT_EQ(0, run.exit_status) << run.log;
  const std::string listing = zuv::test::file_text(run.out_dir + "/listing.txt");
  const std::string report = zuv::test::file_text(run.out_dir + "/report.html");
  size_t from = 0;  // the listing's tables are found in the order of the cases
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.nth));
    // Each call moves the position to the end of the table it returned, so the third case, whose
    // title equals the first's, gets the later table.
    EXPECT_EQ(c.listing, listing_table(listing, c.title, &from));
    EXPECT_EQ(c.html, html_head(report, c.name, c.nth));
  }
}

}  // namespace

}  // namespace top_headers_test
