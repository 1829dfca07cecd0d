// The output folder and the data sets a run writes: nothing is lost or mixed silently. A
// folder that cannot be written, a full disk, a second run on the same folder, planted
// symbolic links, a data set whose files cannot both be replaced and the umask.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_zuv.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "tests/support/text_files.h"

namespace output_folder_test {

namespace fs = std::filesystem;

namespace {

using zuv::test::has;

std::string read_all(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

class OutputFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    root_ = folder_.path();
    fs::create_directories(root_ / "data");
    write(root_ / "data" / "obs.csv", "t,x\n1,2\n0,3\n1,4\n0,1\n");
    program_ = "libname study '" + (root_ / "data").string() +
               "';\n"
               "proc quarnel data=study.obs; class t; psmodel t = x; output out=work.res ps=p;\n";
  }
  void TearDown() override {
    for (const fs::path &m : mounts_) ::umount2(m.c_str(), MNT_DETACH);  // before the folder goes
  }
  // A tmpfs of the given size (read-only when asked); false when this machine cannot mount one.
  bool mount_tiny(const fs::path &at, const std::string &options, unsigned long flags = 0) {
    fs::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", flags, options.c_str()) != 0) return false;
    mounts_.push_back(at);
    return true;
  }
  std::string program_file(const std::string &text) {
    const fs::path p = root_ / "program.zuv";
    write(p, text);
    return p.string();
  }

  const zuv::test::TempFolder folder_{"zuv-outdir"};
  fs::path root_;
  std::string program_;
  std::vector<fs::path> mounts_;
};

TEST_F(OutputFolder, AFolderThatCannotBeWrittenOrFillsUpIsAnError) {
  // root ignores permission bits, so the refusals come from the file system itself.
  if (!mount_tiny(root_ / "ro", "size=64k", MS_RDONLY) || !mount_tiny(root_ / "full", "size=16k")) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  // Every line of this program is an error, so the log outgrows the 16 kB disk.
  std::string noisy;
  for (int i = 0; i < 400; ++i) noisy += "options colour" + std::to_string(i) + "=red;\n";
  struct Case {
    std::string what, out, program, message;
  } cases[] = {
      {"read-only", (root_ / "ro").string(), program_,
       "ERROR: The file " + (root_ / "ro" / "log.txt").string() + " cannot be written: Read-only file system."},
      {"full disk", (root_ / "full").string(), noisy,
       "ERROR: The file " + (root_ / "full" / "log.txt").string() + " cannot be written: No space left on device."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto run = zuv::test::run_zuv_file(program_file(c.program), {"--out", c.out});
    EXPECT_EQ(2, run.exit_status) << run.stderr_text;
    EXPECT_TRUE(has(run.stderr_text, c.message)) << run.stderr_text.substr(run.stderr_text.size() - 2000);
  }
  // The full disk kept what fitted, and no temporary file is left beside it.
  for (const auto &entry : fs::directory_iterator(root_ / "full")) {
    EXPECT_NE('.', entry.path().filename().string()[0]) << entry.path();
  }
  EXPECT_TRUE(has(read_all(root_ / "full" / "log.txt"), "ERROR: Line 1: option COLOUR0 is not known."));
}

TEST_F(OutputFolder, AFileThatCannotBeMadeIsAnErrorAndTheOthersAreWritten) {
  const std::vector<std::string> names = {"listing.txt", "output.json", "report.html"};
  for (const std::string &blocked : names) {
    SCOPED_TRACE(blocked);
    const fs::path out = root_ / ("out-" + blocked);
    fs::create_directories(out / blocked / "inside");  // a folder where the file goes
    auto run = zuv::test::run_zuv_file(program_file(program_), {"--out", out.string()});
    EXPECT_EQ(2, run.exit_status) << run.stderr_text;
    EXPECT_TRUE(has(run.stderr_text, "ERROR: The file " + (out / blocked).string() + " cannot be written: "))
        << run.stderr_text;
    EXPECT_TRUE(fs::is_directory(out / blocked));
    for (const std::string &other : names) {
      if (other != blocked) {
        EXPECT_TRUE(fs::is_regular_file(out / other)) << other;
      }
    }
    EXPECT_TRUE(has(read_all(out / "log.txt"), "cannot be written")) << read_all(out / "log.txt");
    for (const auto &entry : fs::directory_iterator(out)) {
      EXPECT_NE('.', entry.path().filename().string()[0]) << entry.path();  // no temporary file left
    }
  }
}

TEST_F(OutputFolder, ASecondRunOnTheSameFolderIsRefusedWhileTheFirstHoldsIt) {
  const fs::path out = root_ / "out";
  fs::create_directories(out);
  write(out / "log.txt", "the first run's log\n");
  // The first run's hold on the folder, as zuv takes it.
  const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ::flock(fd, LOCK_EX | LOCK_NB));
  auto second = zuv::test::run_zuv_file(program_file(program_), {"--out", out.string()});
  EXPECT_EQ(2, second.exit_status);
  EXPECT_TRUE(has(second.stderr_text, "ERROR: The output folder " + out.string() +
                                          " is in use by another run of zuv; this run is refused."))
      << second.stderr_text;
  EXPECT_EQ("the first run's log\n", read_all(out / "log.txt"));
  EXPECT_FALSE(fs::exists(out / "output.json"));
  ::close(fd);
  // Once it is free, a run uses it.
  auto third = zuv::test::run_zuv_file(program_file(program_), {"--out", out.string()});
  EXPECT_EQ(0, third.exit_status) << third.stderr_text;
  EXPECT_TRUE(fs::is_regular_file(out / "output.json"));
}

TEST_F(OutputFolder, PlantedSymbolicLinksAreReplacedNotFollowed) {
  const fs::path out = root_ / "out", work = root_ / "work";
  fs::create_directories(out);
  fs::create_directories(work);
  const std::vector<std::pair<fs::path, std::string>> planted = {
      {out / "log.txt", "victim-log"},        {out / "listing.txt", "victim-listing"},
      {out / "output.json", "victim-record"}, {out / "output.json.part", "victim-part"},
      {out / "report.html", "victim-report"}, {work / "res.csv", "victim-csv"},
      {work / "res.json", "victim-json"},
  };
  for (const auto &[link, victim] : planted) {
    write(root_ / victim, "precious\n");
    fs::create_symlink(root_ / victim, link);
  }
  auto run = zuv::test::run_zuv_file(program_file(program_), {"--out", out.string(), "--work", work.string()});
  EXPECT_EQ(0, run.exit_status) << run.stderr_text;
  for (const auto &[link, victim] : planted) {
    EXPECT_EQ("precious\n", read_all(root_ / victim)) << victim;
  }
  for (const char *name : {"log.txt", "listing.txt", "output.json", "report.html"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
  }
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work / "res.csv")));
  EXPECT_EQ(0u, read_all(work / "res.csv").rfind("t,x,p,", 0));
  EXPECT_TRUE(has(read_all(out / "log.txt"), "NOTE: Data set WORK.RES has ")) << read_all(out / "log.txt");
}

TEST_F(OutputFolder, FilesGetTheModeOfTheUmask) {
  const fs::path out = root_ / "out", work = root_ / "work";
  fs::create_directories(work);
  write(work / "res.csv", "old\n");  // replaced in place
  ::chmod((work / "res.csv").c_str(), 0600);
  const mode_t old = ::umask(027);
  auto run = zuv::test::run_zuv_file(program_file(program_), {"--out", out.string(), "--work", work.string()});
  ::umask(old);
  EXPECT_EQ(0, run.exit_status) << run.stderr_text;
  for (const fs::path &p : {out / "log.txt", out / "listing.txt", out / "output.json", out / "report.html",
                            work / "res.csv", work / "res.json"}) {
    struct stat st {};
    ASSERT_EQ(0, ::stat(p.c_str(), &st)) << p;
    EXPECT_EQ(0640u, st.st_mode & 0777) << p;
  }
}

TEST_F(OutputFolder, ADataSetsFilesArePutInPlaceTogetherOrNotAtAll) {
  struct Case {
    std::string what;
    std::string blocked;  // the file of the data set that is a folder, so it cannot be replaced
    std::string kept;     // the other file, which holds the old data set's text afterwards
  } cases[] = {
      {"description blocked", "res.json", "res.csv"},
      {"rows blocked", "res.csv", "res.json"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path work = root_ / ("work-" + c.blocked);
    fs::create_directories(work / c.blocked);
    write(work / c.kept, "the old data set\n");
    auto run = zuv::test::run_zuv_file(program_file(program_), {"--work", work.string()});
    EXPECT_EQ(2, run.exit_status) << run.log;
    EXPECT_TRUE(has(run.log, "ERROR: Data set WORK.RES was not written: " + (work / c.blocked).string() + ": "))
        << run.log;
    EXPECT_EQ("the old data set\n", read_all(work / c.kept));
    EXPECT_TRUE(fs::is_directory(work / c.blocked));
    // Nothing of the new data set is left beside them.
    for (const auto &entry : fs::directory_iterator(work)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "res.csv" || name == "res.json" || name == ".zuv.lock") << name;
    }
    ASSERT_TRUE(run.record.is_object());
    EXPECT_EQ(9000, run.record["steps"][0]["failure"]);
  }
}

}  // namespace

}  // namespace output_folder_test
