// Every entry of the host that touches files, given a path that cannot be used: a name too
// long for the file system, a symbolic link that loops, an empty name, a folder where a file
// belongs and a file where a folder belongs. Each gives an ERROR naming the path and the
// reason, exit status 2, and leaves the run's other files as usual; none aborts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_zuv.h"
#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"

namespace hostile_paths_test {

namespace fs = std::filesystem;

namespace {

const char kStep[] = "proc quarnel data=study.obs; class t; psmodel t = x;\n";

class HostilePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    root_ = folder_.path();
    fs::create_directories(root_ / "data");
    write("data/obs.csv", "t,x\n1,2\n0,3\n1,4\n0,1\n");
    fs::create_symlink(root_ / "loop2", root_ / "loop1");
    fs::create_symlink(root_ / "loop1", root_ / "loop2");
    write("plain.txt", "not a folder\n");
    fs::create_directories(root_ / "folder");
    write("ok.zuv", std::string("libname study '") + (root_ / "data").string() + "';\n" + kStep);
    write("bare.zuv", kStep);
    long_ = (root_ / std::string(300, 'n')).string();
  }

  void write(const std::string &name, const std::string &text) {
    std::ofstream(root_ / name, std::ios::binary) << text;
  }
  std::string path(const std::string &name) const { return (root_ / name).string(); }

  const zuv::test::TempFolder folder_{"zuv-paths"};
  fs::path root_;
  std::string long_;
};

using zuv::test::has;

TEST_F(HostilePaths, CommandLineAndProgramPathsGiveAnErrorNamingThePath) {
  struct Case {
    std::string what;
    std::vector<std::string> args;
    std::string program;  // the program file to run
    std::string message;  // part of the ERROR on standard error
    bool record;          // output.json is written
  } cases[] = {
      {"--lib long",
       {"--lib", "study=" + long_},
       "bare.zuv",
       "Command-line option --lib study=" + long_ + ": the folder cannot be used: file name too long.",
       true},
      {"--lib loop",
       {"--lib", "study=" + path("loop1")},
       "bare.zuv",
       "Command-line option --lib study=" + path("loop1") +
           ": the folder cannot be used: too many levels of symbolic links.",
       true},
      {"--lib empty",
       {"--lib", "study="},
       "bare.zuv",
       "Command-line option --lib study=: the folder cannot be used: no folder is named.",
       true},
      {"--lib file",
       {"--lib", "study=" + path("plain.txt")},
       "bare.zuv",
       "the folder cannot be used: it is not a folder.",
       true},
      // A name LIBNAME refuses is refused before the program runs, as a data set name would refuse it.
      {"--lib name with a blank",
       {"--lib", "my lib=" + path("data")},
       "bare.zuv",
       "ERROR: Command-line option --lib my lib=" + path("data") +
           ": 'my lib' is not a library name: up to 8 letters, digits and underscores, not starting with a digit.",
       true},
      {"--lib name too long",
       {"--lib", "abcdefghij=" + path("data")},
       "bare.zuv",
       "ERROR: Command-line option --lib abcdefghij=" + path("data") + ": 'abcdefghij' is not a library name",
       true},
      {"--lib name of a number",
       {"--lib", "1e400=" + path("data")},
       "bare.zuv",
       "ERROR: Command-line option --lib 1e400=" + path("data") + ": '1e400' is not a library name",
       true},
      {"program is a folder",
       {},
       "folder",
       "The program file " + path("folder") + " cannot be read: it is a folder.",
       false},
      {"program loops", {}, "loop1", "cannot be read: too many levels of symbolic links.", false},
      {"program long", {}, long_.substr(root_.string().size() + 1), "cannot be read: file name too long.", false},
      {"--out loops",
       {"--out", path("loop1")},
       "ok.zuv",
       "The output folder " + path("loop1") + " cannot be used: ",
       false},
      {"--out is a file",
       {"--out", path("plain.txt")},
       "ok.zuv",
       "The output folder " + path("plain.txt") + " cannot be used",
       false},
      {"--out long", {"--out", long_ + "/x"}, "ok.zuv", "File name too long", false},
      {"--out empty",
       {"--out", ""},
       "ok.zuv",
       "ERROR: The output folder '' cannot be used: no folder is named.",
       false},
      {"--work loops",
       {"--work", path("loop1")},
       "ok.zuv",
       "The WORK folder " + path("loop1") + " cannot be used: ",
       false},
      {"--module loops", {"--module", path("loop1")}, "ok.zuv", "The procedure module cannot be used", false},
      {"--option",
       {"--option", "colour=red"},
       "ok.zuv",
       "Command-line option --option colour: option COLOUR is not known.",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto run = zuv::test::run_zuv_file(path(c.program), c.args);
    EXPECT_EQ(2, run.exit_status) << run.stderr_text;
    EXPECT_TRUE(has(run.stderr_text, "ERROR: ")) << run.stderr_text;
    EXPECT_TRUE(has(run.stderr_text, c.message)) << run.stderr_text;
    EXPECT_FALSE(has(run.stderr_text, "terminate called")) << run.stderr_text;
    EXPECT_FALSE(has(run.stderr_text, "Line 0")) << run.stderr_text;
    EXPECT_EQ(c.record, run.record.is_object()) << run.stderr_text;
    if (c.record) {
      // The run went on: its one step is in output.json, failed for want of its data set or
      // after the bad option, and the log has the same ERROR.
      ASSERT_EQ(1u, run.record["steps"].size());
      EXPECT_TRUE(has(run.log, c.message)) << run.log;
    }
  }
}

TEST_F(HostilePaths, LibrariesAndDataSetFilesThatCannotBeUsed) {
  fs::create_directories(root_ / "odd" / "obs.csv");  // a folder in a file's place
  fs::create_directories(root_ / "side");
  write("side/obs.csv", "t,x\n1,2\n0,3\n");
  fs::create_symlink(root_ / "loop1", root_ / "side" / "obs.json");  // a description that loops
  fs::create_directories(root_ / "fmt");
  write("fmt/obs.csv", "t,x\n1,2\n0,3\n");
  fs::create_symlink(root_ / "loop1", root_ / "fmt" / "formats.json");  // a format library that loops
  struct Case {
    std::string what;
    std::string libname;  // the folder of LIBNAME study
    std::string message;
    int line;
    int failure;
  } cases[] = {
      {"long folder", long_,
       "Line 1, column 1: the folder " + long_ + " of library STUDY cannot be used: file name too long.", 1, 1008},
      {"looping folder", path("loop1"),
       "Line 1, column 1: the folder " + path("loop1") +
           " of library STUDY cannot be used: too many levels of symbolic links.",
       1, 1008},
      {"file as folder", path("plain.txt"), "of library STUDY cannot be used: it is not a folder.", 1, 1008},
      {"csv is a folder", path("odd"),
       "Line 2, column 19: data set STUDY.OBS cannot be used: " + path("odd/obs.csv") +
           " cannot be read: it is a folder.",
       2, 1008},
      {"json loops", path("side"),
       "Line 2, column 19: data set STUDY.OBS cannot be used: " + path("side/obs.json") +
           ": too many levels of symbolic links.",
       2, 1008},
      {"formats.json loops", path("fmt"), path("fmt/formats.json") + ": too many levels of symbolic links.", 2, 1008},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto run = zuv::test::run_zuv("libname study '" + c.libname + "';\n" + kStep);
    EXPECT_EQ(2, run.exit_status) << run.log;
    EXPECT_TRUE(has(run.log, c.message)) << run.log;
    ASSERT_TRUE(run.record.is_object()) << run.stderr_text;
    ASSERT_EQ(1u, run.record["steps"].size());
    const auto &step = run.record["steps"][0];
    EXPECT_EQ(c.failure, step["failure"]) << step.dump(2);
    // A data set's error is the step's, on the line of its name; LIBNAME's is the program's.
    if (c.line > 1) {
      bool located = false;
      for (const auto &m : step["messages"]) located = located || (has(m["text"], c.message) && m["line"] == c.line);
      EXPECT_TRUE(located) << step.dump(2);
    }
  }
}

}  // namespace

}  // namespace hostile_paths_test
