// Two runs that write one data set, and a run that reads it meanwhile: the first is held between
// the two renames that put the data set's description and rows in place (the host's _testpause
// switch), so the others meet its lock every time, without timing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"
#include "tests/support/zuv_child.h"

namespace fs = std::filesystem;

namespace {

using zuv::test::has;
using zuv::test::read_file;

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class LibraryLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    fs::create_directories(dir("data"));
    fs::create_directories(dir("work"));
    std::ofstream(dir("data") / "obs.csv") << "t,x\n1,2\n0,3\n1,4\n0,1\n1,3\n0,2\n";
    for (const char *who : {"a", "b"}) {
      std::ofstream(dir(std::string("write_") + who + ".zuv"))
          << "libname study '" << dir("data").string() << "';\n"
          << "proc quarnel data=study.obs; class t; psmodel t = x; output out=work.res lps=lps_" << who << "; run;\n";
    }
    std::ofstream(dir("read.zuv")) << "proc quarnel data=work.res; class t; psmodel t = x; run;\n";
  }
  fs::path dir(const std::string &name) const { return fs::path(root_.path()) / name; }
  // zuv on a program of the folder, with the WORK library shared and extra arguments first.
  std::vector<std::string> args(const std::string &program, const std::string &out, std::vector<std::string> extra = {}) {
    extra.insert(extra.end(), {"--out", dir(out).string(), "--work", dir("work").string(), "--no-graphics", dir(program).string()});
    return extra;
  }
  // The data set as a later run reads it: its rows' header and whether it opens.
  void expect_whole(const std::string &variable) {
    EXPECT_EQ(0u, read_file(dir("work") / "res.csv").find("t,x,_PS_," + variable + ",")) << read_file(dir("work") / "res.csv");
    EXPECT_TRUE(has(read_file(dir("work") / "res.json"), "\"" + variable + "\"")) << read_file(dir("work") / "res.json");
    zuv::test::ZuvChild reader(args("read.zuv", "out-check"));
    EXPECT_EQ(0, exit_code(reader.wait())) << reader.stderr_text();
    for (const auto &e : fs::directory_iterator(dir("work"))) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "res.csv" || name == "res.json" || name == ".zuv.lock") << name;
    }
  }

  zuv::test::TempFolder root_{"zuv-liblock"};
};

TEST_F(LibraryLock, ASecondWriterWaitsForTheFirstsRenamesAndPutsItsPairInPlaceAfter) {
  zuv::test::ZuvChild first(args("write_a.zuv", "out-a", {"--let", "_testpause=rename"}));
  ASSERT_TRUE(first.wait_for("zuv: paused at rename")) << first.stderr_text();
  zuv::test::ZuvChild second(args("write_b.zuv", "out-b", {"--let", "_testpause=lockwait"}));
  ASSERT_TRUE(second.wait_for("zuv: paused at lockwait")) << second.stderr_text();  // it found the lock held
  first.resume();
  EXPECT_EQ(0, exit_code(first.wait())) << first.stderr_text();
  second.resume();
  EXPECT_EQ(0, exit_code(second.wait())) << second.stderr_text();
  expect_whole("lps_b");
}

TEST_F(LibraryLock, ASecondWriterGivesUpAfterItsBoundNamingTheDataSetAndTheFirstsPairStays) {
  zuv::test::ZuvChild first(args("write_a.zuv", "out-a", {"--let", "_testpause=rename"}));
  ASSERT_TRUE(first.wait_for("zuv: paused at rename")) << first.stderr_text();
  zuv::test::ZuvChild second(args("write_b.zuv", "out-b", {"--let", "_testlockwait=200"}));
  EXPECT_EQ(2, exit_code(second.wait())) << second.stderr_text();
  EXPECT_TRUE(has(second.stderr_text(), "ERROR: Data set WORK.RES was not written: another run has held the library's lock " +
                                            (dir("work") / ".zuv.lock").string() + " for more than 200 milliseconds."))
      << second.stderr_text();
  first.resume();
  EXPECT_EQ(0, exit_code(first.wait())) << first.stderr_text();
  expect_whole("lps_a");
}

TEST_F(LibraryLock, AReaderOpensTheDescriptionAndTheRowsOfOneWriter) {
  {
    zuv::test::ZuvChild old(args("write_b.zuv", "out-b"));  // the pair the reader would otherwise mix in
    ASSERT_EQ(0, exit_code(old.wait())) << old.stderr_text();
  }
  zuv::test::ZuvChild writer(args("write_a.zuv", "out-a", {"--let", "_testpause=rename"}));
  ASSERT_TRUE(writer.wait_for("zuv: paused at rename")) << writer.stderr_text();
  // Now res.json is the new description and res.csv still the old rows.
  zuv::test::ZuvChild reader(args("read.zuv", "out-r", {"--let", "_testpause=lockwait"}));
  ASSERT_TRUE(reader.wait_for("zuv: paused at lockwait")) << reader.stderr_text();
  writer.resume();
  EXPECT_EQ(0, exit_code(writer.wait())) << writer.stderr_text();
  reader.resume();
  EXPECT_EQ(0, exit_code(reader.wait())) << reader.stderr_text();
  EXPECT_FALSE(has(reader.stderr_text(), "is not a column")) << reader.stderr_text();
  expect_whole("lps_a");
}

}  // namespace
