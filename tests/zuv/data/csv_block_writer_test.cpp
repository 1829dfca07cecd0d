// The output data set's rows written a block at a time: on any number of threads the file
// holds every line in order, as one line after another writes it, and a refused write is
// reported, never taken for a written file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/missing.h"
#include "tests/support/temp_folder.h"
#include "zuv/data/csv_block_writer.h"

namespace {

// An id, a text of up to 6 bytes and a score: 24 bytes a row.
const std::vector<zuv::CsvField> kFields = {{0, 0, true}, {8, 6, false}, {16, 0, true}};
constexpr size_t kRowBytes = 24;

std::vector<uint8_t> row_of(int64_t i) {
  std::vector<uint8_t> row(kRowBytes, ' ');
  const double id = static_cast<double>(i), score = i % 7 == 0 ? missing_value(qvmiss_dot) : 1.0 / (i + 3);
  std::memcpy(row.data(), &id, 8);
  const std::string text = i % 5 == 0 ? "a,b" : i % 3 == 0 ? "" : "g" + std::to_string(i % 1000);
  std::memcpy(row.data() + 8, text.data(), text.size());
  std::memcpy(row.data() + 16, &score, 8);
  return row;
}

std::string lines_one_by_one(int64_t rows) {
  std::string text;
  std::vector<char> line(zuv::csv_line_room(kFields));
  for (int64_t i = 0; i < rows; ++i) {
    const std::vector<uint8_t> row = row_of(i);
    text.append(line.data(), zuv::write_csv_line(kFields, row.data(), line.data()));
  }
  return text;
}

TEST(CsvBlockWriter, EveryLineInOrderOnAnyNumberOfThreadsAcrossBlockEnds) {
  zuv::test::TempFolder folder("zuv-blocks");
  // Blocks hold 8192 of these rows: none, part of one, one exactly and one more, several, and
  // enough that each of the blocks in turn is filled, formatted and written several times.
  for (const int64_t rows : {0, 1, 8191, 8192, 8193, 3 * 8192 + 5, 10 * 8192 + 3}) {
    const std::string expected = lines_one_by_one(rows);
    for (const int threads : {1, 2, 3, 4, 8}) {
      const std::string path = folder.file("rows.csv");
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      {
        zuv::CsvBlockWriter writer(fd, kFields, kRowBytes, threads);
        for (int64_t i = 0; i < rows; ++i) ASSERT_EQ(0, writer.add(row_of(i).data()));
        EXPECT_EQ(0, writer.finish());
      }
      ::close(fd);
      const std::string written = folder.read("rows.csv");
      EXPECT_EQ(expected.size(), written.size()) << rows << " rows, " << threads << " threads";
      EXPECT_TRUE(expected == written) << rows << " rows, " << threads << " threads";
    }
  }
  EXPECT_EQ("0,\"a,b\",.\n1,g1,0.25\n2,g2,0.2\n3,\"\",0.16666666666666666\n", lines_one_by_one(4));
}

TEST(CsvBlockWriter, RowsWiderThanABlockGoOneABlock) {
  constexpr int32_t kWide = 3 << 19;  // 1.5 MiB of text: a block holds one such row
  const std::vector<zuv::CsvField> fields = {{0, 0, true}, {8, kWide, false}};
  zuv::test::TempFolder folder("zuv-blocks");
  const std::string path = folder.file("wide.csv");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string expected;
  {
    zuv::CsvBlockWriter writer(fd, fields, 8 + kWide, 4);
    std::vector<uint8_t> row(8 + kWide);
    for (int i = 0; i < 3; ++i) {
      const double id = i;
      std::memcpy(row.data(), &id, 8);
      std::memset(row.data() + 8, 'a' + i, kWide);
      ASSERT_EQ(0, writer.add(row.data()));
      expected += std::to_string(i) + "," + std::string(kWide, static_cast<char>('a' + i)) + "\n";
    }
    EXPECT_EQ(0, writer.finish());
  }
  ::close(fd);
  EXPECT_TRUE(expected == folder.read("wide.csv"));
}

TEST(CsvBlockWriter, AWriteTheSystemRefusesIsReportedByTheNextHandoverAndAtTheEnd) {
  for (const int threads : {1, 2, 4}) {
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    zuv::CsvBlockWriter writer(fd, kFields, kRowBytes, threads);
    int first_refusal = 0;
    for (int64_t i = 0; i < 5 * 8192 && first_refusal == 0; ++i) first_refusal = writer.add(row_of(i).data());
    EXPECT_EQ(ENOSPC, first_refusal) << threads << " threads";
    EXPECT_EQ(ENOSPC, writer.finish()) << threads << " threads";
    ::close(fd);
  }
  // A refusal of the last, partial block shows at the end.
  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  zuv::CsvBlockWriter writer(fd, kFields, kRowBytes, 4);
  EXPECT_EQ(0, writer.add(row_of(1).data()));
  EXPECT_EQ(ENOSPC, writer.finish());
  ::close(fd);
}

TEST(CsvBlockWriter, RowsLeftUnwrittenAreDroppedWhenTheWriterGoes) {
  zuv::test::TempFolder folder("zuv-blocks");
  const std::string path = folder.file("rows.csv");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  {
    zuv::CsvBlockWriter writer(fd, kFields, kRowBytes, 4);
    for (int64_t i = 0; i < 2 * 8192 + 10; ++i) ASSERT_EQ(0, writer.add(row_of(i).data()));
  }
  ::close(fd);
  // Whole blocks only, each whole: the last ten rows never came out.
  const std::string written = folder.read("rows.csv");
  const std::string all = lines_one_by_one(2 * 8192 + 10);
  EXPECT_LT(written.size(), all.size());
  EXPECT_EQ(all.substr(0, written.size()), written);
  EXPECT_TRUE(written.empty() || written.back() == '\n');
}

}  // namespace
