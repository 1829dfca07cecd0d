// The programs the README and the user guide show (their ```zuv blocks) run as shown, on the
// example data in data/ beside them and with the folder results/ their libraries name.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_zuv.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> zuv_blocks(const std::string &markdown) {
  std::vector<std::string> blocks;
  std::istringstream in(markdown);
  std::string line, block;
  bool inside = false;
  while (std::getline(in, line)) {
    if (!inside && line == "```zuv") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      blocks.push_back(block);
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

TEST(DocsPrograms, EveryProgramOfTheReadmeAndTheGuideRunsWithoutAnError) {
  int programs = 0;
  for (const char *doc : {"README.md", "docs/guide.md"}) {
    const auto blocks = zuv_blocks(zuv::test::file_text(zuv::test::source_path(doc)));
    EXPECT_FALSE(blocks.empty()) << doc;
    for (const std::string &program : blocks) {
      SCOPED_TRACE(std::string(doc) + ":\n" + program);
      // No program shown uses a macro variable: the host has none to substitute.
      EXPECT_EQ(std::string::npos, program.find('&'));
      std::string lower = program;
      for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(std::string::npos, lower.find("%let"));
      const zuv::test::TempFolder folder("zuv-docs");
      ASSERT_FALSE(folder.path().empty());
      const fs::path root = folder.path();
      std::error_code ec;
      fs::create_directory_symlink(zuv::test::source_path("examples/data"), root / "data", ec);
      fs::create_directory(root / "results", ec);
      std::ofstream(root / "shown.zuv") << program;
      const auto shown = zuv::test::run_zuv_file((root / "shown.zuv").string(), {"--no-graphics"});
      EXPECT_LE(shown.exit_status, 1) << shown.log;
      EXPECT_GE(shown.exit_status, 0) << shown.log;
      EXPECT_EQ(std::string::npos, shown.log.find("ERROR")) << shown.log;
      // Each writes its output data set to the results library, which keeps it.
      bool written = false;
      for (const auto &entry : fs::directory_iterator(root / "results", ec))
        written |= entry.path().extension() == ".csv";
      EXPECT_TRUE(written) << shown.log;
      ++programs;
    }
  }
  EXPECT_GE(programs, 2);
}

}  // namespace
