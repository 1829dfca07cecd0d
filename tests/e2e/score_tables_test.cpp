// DataInfo and PSInfo of a small program with scores from the data, as the listing,
// report.html and output.json show them, against golden files checked by hand once:
// tests/fixtures/scores/golden (the data and the program are in this file).
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tests/support/run_zuv.h"
#include "tests/support/test_host.h"

namespace score_tables_test {

namespace {

namespace fs = std::filesystem;

const char kData[] =
    "id,treat,p\na1,1,0.62\na2,1,0.48\na3,1,0.81\na4,1,0.35\nb1,0,0.22\nb2,0,0.41\n"
    "b3,0,0.12\nb4,0,0.57\nb5,0,0.30\n";
const char kProgram[] =
    "libname study 'data';\n"
    "proc quarnel data=study.d region=cs(extend=0);\n"
    "  class treat;\n"
    "  psdata treatvar=treat(treated='1') ps=p;\n"
    "  psweight weight=atewgt;\n"
    "  output out=work.o atewgt=w;\n"
    "run;\n";

std::string golden(const std::string &name) {
  return zuv::test::file_text(zuv::test::source_path("tests/fixtures/scores/golden/" + name));
}

// The HTML of the tables named, one after the other.
std::string html_tables(const std::string &report) {
  std::string out;
  for (const char *name : {"DataInfo", "PSInfo"}) {
    const size_t at = report.find(std::string("data-name=\"") + name + "\"");
    if (at == std::string::npos) continue;
    const size_t start = report.rfind("<table", at), end = report.find("</table>", at);
    out += report.substr(start, end + 8 - start) + "\n";
  }
  return out;
}

TEST(ScoreTablesGolden, ListingReportAndRecord) {
  const auto run = zuv::test::run_zuv(kProgram, {}, {{"data/d.csv", kData}});
  EXPECT_EQ(0, run.exit_status) << run.log;
  const fs::path out = run.out_dir;
  EXPECT_EQ(golden("listing.txt"), zuv::test::file_text(out / "listing.txt"));
  EXPECT_EQ(golden("tables.html"), html_tables(zuv::test::file_text(out / "report.html")));
  nlohmann::json nodes = nlohmann::json::array();
  for (const auto &node : run.record["steps"][0]["output"]) {
    if (node["name"] == "DataInfo" || node["name"] == "PSInfo") nodes.push_back(node);
  }
  EXPECT_EQ(nlohmann::json::parse(golden("tables.json")), nodes);
  std::error_code ec;
  fs::remove_all(out.parent_path(), ec);
}

}  // namespace

}  // namespace score_tables_test
