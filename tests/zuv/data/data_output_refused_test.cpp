// A write the file system refuses fails the step with the system's reason and leaves nothing
// in the data set's place; every row before it is written in order when nothing refuses.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/services.h"
#include "tests/zuv/data/data_support.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::DataHost;
using zuv::test::open_or_fail;

constexpr int kCopies = 30000;  // 150,000 rows, about a megabyte

// WORK.OUT: each row of STUDY.PEOPLE (ids 1 to 5) written kCopies times, as id and id / 10.
void write_repeated() {
  zuv::Dataset *in = open_or_fail("STUDY", "PEOPLE");
  std::string why;
  zuv::Dataset *out = zuv::data::prepare_output("WORK", "OUT", &why);
  ASSERT_NE(nullptr, out) << why;
  void *def = nullptr;
  ASSERT_EQ(0, qvdsdefine(out, 2, 0, &def));
  const int32_t id = 1;
  EXPECT_EQ(0, qvdscopyvar(def, in, &id, 1, 0));
  double tenth = 0;
  qvvardesc d;
  qvvarinit(&d);
  d.name = "tenth";
  d.namelen = 5;
  d.length = 8;
  d.type = qvvar_num;
  EXPECT_EQ(0, qvdsaddvar(def, &d, 0, &tenth, 0, 0, 0));
  qvdscreate(def);
  qvdsreqblk read{};
  read.dataset = in;
  read.code = qvreq_next;
  while (qvdsreq(&read) == 0 && read.obs != nullptr) {
    double v;
    qvgetnum(in, 1, &v);
    tenth = v / 10;
    qvmapput(def, nullptr);
    for (int i = 0; i < kCopies; ++i) {
      qvdsreqblk write{};
      write.dataset = out;
      write.code = qvreq_write;
      const int32_t st = qvdsreq(&write);
      if (st != 0) {
        qvdsstatus(&write, st, 4);
        return;
      }
    }
  }
}

TEST(OutputDataSetWrites, AMegabyteOfRowsComesOutWholeAndInOrder) {
  DataHost t;
  t.run(write_repeated);
  ASSERT_FALSE(t.last_step().failed()) << t.messages();
  std::string expected = "id,tenth\n";
  for (int id = 1; id <= 5; ++id) {
    const std::string row = std::to_string(id) + ",0." + std::to_string(id) + "\n";
    for (int i = 0; i < kCopies; ++i) expected += row;
  }
  const std::string written = t.work.read("out.csv");
  EXPECT_EQ(expected.size(), written.size());
  EXPECT_TRUE(expected == written);  // not printed: a megabyte
}

// With the file-size limit a write fails with EFBIG, as on a full disk with ENOSPC. 0 when
// the step failed with that reason and left no file behind.
int write_past_a_size_limit() {
  signal(SIGXFSZ, SIG_IGN);
  DataHost t;
  const rlimit limit{64 * 1024, 64 * 1024};
  setrlimit(RLIMIT_FSIZE, &limit);
  t.run(write_repeated);
  const std::string reason = "Data set WORK.OUT cannot be written: " + std::string(std::strerror(EFBIG));
  if (!t.last_step().failed() || t.messages().find(reason) == std::string::npos) return 1;
  int files = 0;
  for (const auto &e : std::filesystem::directory_iterator(t.work.path())) files += e.is_regular_file();
  return files == 0 ? 0 : 2;
}

// In a child process, so the limit stays there.
TEST(OutputDataSetWritesDeathTest, AWriteTheFileRefusesFailsTheStep) {
  EXPECT_EXIT(std::exit(write_past_a_size_limit()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
