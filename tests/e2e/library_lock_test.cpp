// Two runs that write one data set, and a run that reads it meanwhile: the first is held between
// the two renames that put the data set's description and rows in place (the host's _testpause
// switch), so the others meet its lock every time, without timing; a stop ends their wait.
// And reading a library, also a read-only one, which makes no lock file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"
#include "tests/support/zuv_child.h"

namespace library_lock_test {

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
  void TearDown() override {
    for (const fs::path &m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
  }
  fs::path dir(const std::string &name) const { return fs::path(root_.path()) / name; }
  // The folder `from` seen read-only at `at`, for every user (root included).
  bool mount_read_only(const fs::path &from, const fs::path &at) {
    fs::create_directories(at);
    if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounts_.push_back(at);
    return ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  // zuv on a program of the folder, with the WORK library shared and extra arguments first.
  std::vector<std::string> args(const std::string &program, const std::string &out,
                                std::vector<std::string> extra = {}) {
    extra.insert(extra.end(),
                 {"--out", dir(out).string(), "--work", dir("work").string(), "--no-graphics", dir(program).string()});
    return extra;
  }
  // The data set as a later run reads it: its rows' header and whether it opens.
  void expect_whole(const std::string &variable) {
    EXPECT_EQ(0u, read_file(dir("work") / "res.csv").find("t,x,_PS_," + variable + ","))
        << read_file(dir("work") / "res.csv");
    EXPECT_TRUE(has(read_file(dir("work") / "res.json"), "\"" + variable + "\""))
        << read_file(dir("work") / "res.json");
    zuv::test::ZuvChild reader(args("read.zuv", "out-check"));
    EXPECT_EQ(0, exit_code(reader.wait())) << reader.stderr_text();
    for (const auto &e : fs::directory_iterator(dir("work"))) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "res.csv" || name == "res.json" || name == ".zuv.lock") << name;
    }
  }

  zuv::test::TempFolder root_{"zuv-liblock"};
  std::vector<fs::path> mounts_;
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
  EXPECT_TRUE(
      has(second.stderr_text(), "ERROR: Data set WORK.RES was not written: another run has held the library's lock " +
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

TEST_F(LibraryLock, AReaderMakesNoLockFileSoAReadOnlyLibraryIsReadAsAnyOther) {
  struct Case {
    std::string what;
    bool read_only, lock_file_there;
  } cases[] = {
      {"writable library", false, false},
      {"read-only library", true, false},
      {"read-only library with a lock file", true, true},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = std::to_string(n++);
    const fs::path source = dir("lib" + tag), library = c.read_only ? dir("ro" + tag) : source;
    fs::create_directories(source);
    fs::copy_file(dir("data") / "obs.csv", source / "obs.csv");
    if (c.lock_file_there) std::ofstream(source / ".zuv.lock");
    if (c.read_only && !mount_read_only(source, library)) GTEST_SKIP() << "no read-only mount can be made here";
    std::ofstream(dir("in" + tag + ".zuv"))
        << "libname study '" << library.string() << "';\n"
        << "proc quarnel data=study.obs; class t; psmodel t = x; output out=work.res" << tag << "; run;\n";
    zuv::test::ZuvChild run(args("in" + tag + ".zuv", "out" + tag));
    EXPECT_EQ(0, exit_code(run.wait())) << run.stderr_text();
    const std::string rows = read_file(dir("work") / ("res" + tag + ".csv"));
    EXPECT_EQ(0u, rows.find("t,x,_PS_,_ATTWGT_\n1,2,0.66666665")) << rows;
    EXPECT_EQ(7, zuv::test::count_of(rows, "\n")) << rows;  // the header and the 6 observations
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(source)) names.push_back(e.path().filename().string());
    EXPECT_EQ(c.lock_file_there ? 2u : 1u, names.size())
        << names.back();  // the data, and the lock file only when it was there
  }
}

// In a library that has data sets but no lock file yet (copied in, or never written by a run), a
// reader holds no lock; a first writer that puts its pair in place between the reader's opening
// of the rows and of the description makes it open the pair again, under the lock.
TEST_F(LibraryLock, AReaderOfALibraryWithoutALockFileStillGetsTheRowsAndTheDescriptionOfOneWriter) {
  {
    zuv::test::ZuvChild old(args("write_b.zuv", "out-b"));
    ASSERT_EQ(0, exit_code(old.wait())) << old.stderr_text();
  }
  ASSERT_TRUE(fs::remove(dir("work") / ".zuv.lock"));
  zuv::test::ZuvChild reader(args("read.zuv", "out-r", {"--let", "_testpause=open"}));
  ASSERT_TRUE(reader.wait_for("zuv: paused at open")) << reader.stderr_text();  // the old rows are open
  zuv::test::ZuvChild writer(args("write_a.zuv", "out-a"));
  EXPECT_EQ(0, exit_code(writer.wait())) << writer.stderr_text();
  reader.resume();
  EXPECT_EQ(0, exit_code(reader.wait())) << reader.stderr_text();
  EXPECT_FALSE(has(reader.stderr_text(), "is not a column")) << reader.stderr_text();
  expect_whole("lps_a");
}

// A run that waits for another run's hold of a library answers a stop there, not when its wait
// runs out: a writer's step ends without putting its data set in place, a reader's step ends
// with the interrupted record. Its wait is 10 seconds; the log says it did not wait them out.
TEST_F(LibraryLock, AStopEndsTheWaitForAnotherRunsHold) {
  struct Case {
    std::string program, said;
  } cases[] = {
      {"write_b.zuv",
       "ERROR: Data set WORK.RES was not written: the run was asked to stop while it waited for the "
       "library's lock " +
           (dir("work") / ".zuv.lock").string()},
      {"read.zuv", "ERROR: The QUARNEL step 1 ended with failure code 9000."},
  };
  {
    zuv::test::ZuvChild old(args("write_a.zuv", "out-old"));  // the data set the reader opens
    ASSERT_EQ(0, exit_code(old.wait())) << old.stderr_text();
  }
  zuv::test::ZuvChild holder(args("write_a.zuv", "out-a", {"--let", "_testpause=rename"}));
  ASSERT_TRUE(holder.wait_for("zuv: paused at rename")) << holder.stderr_text();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    zuv::test::ZuvChild waiting(args(c.program, "out-" + c.program, {"--let", "_testpause=lockwait"}));
    ASSERT_TRUE(waiting.wait_for("zuv: paused at lockwait")) << waiting.stderr_text();
    waiting.signal(SIGTERM);
    ASSERT_TRUE(waiting.wait_for("zuv: stop requested")) << waiting.stderr_text();
    waiting.resume();
    EXPECT_EQ(143, exit_code(waiting.wait())) << waiting.stderr_text();
    const std::string log = read_file(dir("out-" + c.program) / "log.txt");
    EXPECT_TRUE(has(log, c.said)) << log;
    EXPECT_TRUE(has(log, "ERROR: The run was interrupted by SIGTERM")) << log;
    EXPECT_FALSE(has(log, "for more than 10 seconds")) << log;
  }
  holder.resume();
  EXPECT_EQ(0, exit_code(holder.wait())) << holder.stderr_text();
  expect_whole("lps_a");
}

}  // namespace

}  // namespace library_lock_test
