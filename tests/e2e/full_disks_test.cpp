// Writes the system refuses: the file-size limit (EFBIG, as `ulimit -f` sets it, with SIGXFSZ
// not ending the run) and a full file system (ENOSPC, a small tmpfs), on a library's data set and
// on the output folder. Each refused file is named once in an ERROR with the system's reason;
// a data set's old files stay and no temporary file is left.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/text_files.h"
#include "tests/support/zuv_child.h"

namespace full_disks_test {

namespace fs = std::filesystem;

namespace {

using zuv::test::count_of;
using zuv::test::has;
using zuv::test::left_behind;
using zuv::test::read_file;

class FullDisks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    fs::create_directories(dir("data"));
    // Rows enough that the output data set outgrows the limits below while the rest stays small.
    std::ofstream data(dir("data") / "obs.csv");
    data << "t,x,y\n";
    for (int i = 0; i < 3000; ++i)
      data << (i % 2) << "," << (i * 37 % 101) / 10.0 << "," << (i * 53 % 97) / 10.0 << "\n";
    data.close();
    std::ofstream(dir("program.zuv"))
        << "libname study '" << dir("data").string() << "';\n"
        << "proc quarnel data=study.obs; class t; psmodel t = x y; output out=work.res ps=p; run;\n";
  }
  void TearDown() override {
    for (const fs::path &m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
  }
  fs::path dir(const std::string &name) const { return fs::path(root_.path()) / name; }
  bool mount_tiny(const fs::path &at, const std::string &size) {
    fs::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return false;
    mounts_.push_back(at);
    return true;
  }

  zuv::test::TempFolder root_{"zuv-fulldisk"};
  std::vector<fs::path> mounts_;
};

TEST_F(FullDisks, ADataSetThatCannotBeWrittenIsOneErrorWithTheReasonAndTheOldOneStays) {
  struct Case {
    std::string what, reason;
    long file_size_limit;  // 0: the library is a full tmpfs instead
  } cases[] = {{"file-size limit", "File too large", 40000}, {"full library", "No space left on device", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path work = dir("work-" + std::to_string(c.file_size_limit)),
                   out = dir("out-" + std::to_string(c.file_size_limit));
    if (c.file_size_limit == 0 && !mount_tiny(work, "16k")) GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::create_directories(work);
    std::ofstream(work / "res.csv") << "t,x\n9,9\n";
    zuv::test::ZuvChild run(
        {"--out", out.string(), "--work", work.string(), "--no-graphics", dir("program.zuv").string()}, {},
        c.file_size_limit);
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(2, WEXITSTATUS(status));
    const std::string log = run.stderr_text();
    EXPECT_TRUE(has(log, "ERROR: Data set WORK.RES cannot be written: " + c.reason + ".")) << log;
    EXPECT_EQ(1, count_of(log, "WORK.RES")) << log;  // one ERROR, not one per row
    EXPECT_EQ(2, count_of(log, "ERROR:")) << log;    // and the step's failure
    EXPECT_EQ("t,x\n9,9\n", read_file(work / "res.csv"));
    EXPECT_FALSE(fs::exists(work / "res.json"));
    EXPECT_TRUE(left_behind(work).empty()) << left_behind(work)[0];
    const nlohmann::json record = nlohmann::json::parse(read_file(out / "output.json"), nullptr, false);
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(9000, record["steps"][0]["failure"]);
  }
}

TEST_F(FullDisks, EveryFileOfTheOutputFolderThatCannotBeWrittenIsNamed) {
  struct Case {
    std::string what, reason;
    long file_size_limit;  // 0: the output folder is a full tmpfs instead
    std::vector<std::string> unwritten;
  } cases[] = {
      // report.html holds the graph's drawing; the limit lets the rest through.
      {"file-size limit", "File too large", 60000, {"report.html"}},
      {"full output folder", "No space left on device", 0, {"listing.txt", "output.json", "report.html"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path work = dir("w" + std::to_string(c.file_size_limit)),
                   out = dir("o" + std::to_string(c.file_size_limit));
    if (c.file_size_limit == 0 && !mount_tiny(out, "4k")) GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::create_directories(work);
    std::ofstream(dir("small.zuv"))
        << "libname study '" << dir("data").string() << "';\n"
        << "proc quarnel data=study.obs; class t; psmodel t = x y; assess var=(x y) / plots=all; run;\n";
    zuv::test::ZuvChild run({"--out", out.string(), "--work", work.string(), dir("small.zuv").string()}, {},
                            c.file_size_limit);
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(2, WEXITSTATUS(status));
    for (const std::string &file : c.unwritten) {
      EXPECT_EQ(1, count_of(run.stderr_text(),
                            "ERROR: The file " + (out / file).string() + " cannot be written: " + c.reason + "."))
          << file << "\n"
          << run.stderr_text();
    }
    EXPECT_TRUE(left_behind(out).empty()) << left_behind(out)[0];
  }
}

// A drawing that cannot be written is named and leaves nothing behind; the step's other graphs
// are still written, and what output.json lists is there.
TEST_F(FullDisks, AGraphFileThatCannotBeWrittenLeavesNoTemporaryAndTheOthersAreWritten) {
  struct Case {
    std::string what;
    long file_size_limit;  // 0: the graphs folder is a small tmpfs instead
  } cases[] = {{"file-size limit", 100000}, {"full graphs folder", 0}};
  std::ofstream(dir("graphs.zuv"))
      << "libname study '" << dir("data").string() << "';\n"
      << "proc quarnel data=study.obs; class t; psmodel t = x y; assess var=(x y) / plots=all; run;\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir("g" + std::to_string(c.file_size_limit)), graphs = out / "graphs";
    if (c.file_size_limit == 0 && !mount_tiny(graphs, "384k")) GTEST_SKIP() << "no tmpfs can be mounted here";
    zuv::test::ZuvChild run({"--out", out.string(), "--work", dir("gw" + std::to_string(c.file_size_limit)).string(),
                             dir("graphs.zuv").string()},
                            {}, c.file_size_limit);
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    const std::string log = run.stderr_text();
    EXPECT_LE(1, count_of(log, "WARNING: The graph ")) << log;
    std::vector<std::string> temporaries;
    for (const auto &e : fs::directory_iterator(graphs)) {
      const std::string name = e.path().filename().string();
      if (name[0] == '.' || name.ends_with(".part")) temporaries.push_back(name);
    }
    EXPECT_TRUE(temporaries.empty()) << temporaries[0];
    const nlohmann::json record = nlohmann::json::parse(read_file(out / "output.json"), nullptr, false);
    ASSERT_TRUE(record.is_object());
    int listed = 0;
    std::function<void(const nlohmann::json &)> walk = [&](const nlohmann::json &node) {
      if (node.is_array()) {
        for (const auto &n : node) walk(n);
      } else if (node.is_object()) {
        if (node.contains("files") && node["files"].is_array()) {
          for (const auto &f : node["files"]) {
            ++listed;
            EXPECT_TRUE(fs::exists(out / f.get<std::string>())) << f;
          }
        }
        for (const auto &[key, value] : node.items()) walk(value);
      }
    };
    walk(record["steps"]);
    EXPECT_LT(0, listed) << log;  // the graphs that fitted were written
  }
}

}  // namespace

}  // namespace full_disks_test
