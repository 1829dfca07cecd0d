// Reading a data set in small chunks gives what reading it in one chunk gives: records,
// quoted values with commas and line ends, the byte order mark and refusals do not depend on
// where the chunks end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/zuv/data/data_support.h"
#include "zuv/data/dataset_file.h"

namespace csv_chunks_test {

namespace {

using zuv::test::TempFolder;

// One MiB is more than any file written in these tests, so this size reads each of them in a
// single chunk and gives the result the others are compared with.
constexpr size_t kWhole = size_t{1} << 20;
// The smallest sizes cut inside the three-byte byte order mark, between CR and LF and between the
// two quotes of a doubled quote, where a reader must carry its state over to the next chunk.
const size_t kChunkSizes[] = {1, 2, 3, 5, 8, 13, 64, kWhole};

// What one read gave, in a form that can be compared whole. After a refusal only `why` is filled;
// after a good read it stays empty.
struct Outcome {
  std::vector<std::string> variables;  // name, type and length of each
  std::string rows;                    // the bytes of every observation
  std::string why;
};

Outcome read_in_chunks(const std::string &path, size_t chunk) {
  Outcome out;
  auto ds = zuv::read_dataset("T", "D", "", path, nullptr, &out.why, chunk);
  if (ds == nullptr) return out;
  for (int32_t j = 1; j <= ds->variable_count(); ++j) {
    const zuv::Variable &v = *ds->variable(j);
    out.variables.push_back(v.name + (v.numeric ? " num " : " char ") + std::to_string(v.length));
  }
  if (ds->observations() > 0) {
    // The observations lie one after another in memory, so a single copy from the first row takes
    // them all, padding included. Without observations there is no first row to start from, hence
    // the condition.
    out.rows.assign(reinterpret_cast<const char *>(ds->row(0)),
                    static_cast<size_t>(ds->observations() * ds->row_length()));
  }
  return out;
}

// Cuts a field out of the joined rows: row 1 at position 48 with rows of 64 bytes starts at byte
// 112.
std::string text_at(const Outcome &o, int64_t row, size_t position, size_t length, size_t row_length) {
  return o.rows.substr(static_cast<size_t>(row) * row_length + position, length);
}

void expect_alike_in_every_chunk_size(const std::string &path, const Outcome &whole) {
  for (size_t chunk : kChunkSizes) {
    const Outcome part = read_in_chunks(path, chunk);
    EXPECT_EQ(part.why, "") << chunk;
    EXPECT_EQ(part.variables, whole.variables) << chunk;
    EXPECT_TRUE(part.rows == whole.rows) << chunk;
  }
}

TEST(CsvChunks, QuotedValuesAcrossChunkEndsReadAsInOneChunk) {
  const TempFolder folder("quarnel-data");
  // late turns character after empty values only, mixed after a number.
  folder.write("d.csv",
               "\xEF\xBB\xBF"
               "id,note,x,late,mixed\r\n"
               "1,\"a, b\",2.5, ,7\r\n"
               "2,\"line one\nline two, \"\"quoted\"\"\",-1,,\n"
               "\n"
               "3,plain,,  z,b\n"
               "4,\"\n,\n\",1e-400,,.\n"
               "5,\"\"\"\",7,w,8");
  const Outcome whole = read_in_chunks(folder.file("d.csv"), kWhole);
  ASSERT_EQ(whole.why, "");
  // The length of note is that of its longest value after unquoting: 8 for `line one`, 1 for the
  // line end, 10 for `line two, ` and 8 for `"quoted"` make 27. Leading blanks count too, so `  z`
  // gives late its 3. An empty value and 1e-400 leave x numeric.
  ASSERT_EQ(whole.variables,
            (std::vector<std::string>{"id num 8", "note char 27", "x num 8", "late char 3", "mixed char 1"}));
  // Character cells are rounded up to a multiple of eight bytes: 27 becomes 32, and 3 and 1 become
  // 8. That puts x at byte 40, late at 48 and mixed at 56 of a row of 64. The empty line in the
  // file adds no row.
  const size_t row_length = 8 + 32 + 8 + 8 + 8;
  ASSERT_EQ(whole.rows.size(), 5 * row_length);
  EXPECT_EQ(text_at(whole, 1, 8, 27, row_length), "line one\nline two, \"quoted\"");
  EXPECT_EQ(text_at(whole, 3, 8, 3, row_length), "\n,\n");
  EXPECT_EQ(text_at(whole, 4, 8, 2, row_length), "\" ");
  double x = 0;
  std::memcpy(&x, whole.rows.data() + 1 * row_length + 40, 8);
  EXPECT_EQ(x, -1);
  std::string late, mixed;
  for (int64_t i = 0; i < 5; ++i) {
    late += text_at(whole, i, 48, 3, row_length) + "|";
    mixed += text_at(whole, i, 56, 1, row_length);
  }
  EXPECT_EQ(late, "   |   |  z|   |w  |");
  // Once b has made the column character, the earlier 7 and the later `.` and 8 keep their text,
  // and the empty value is a blank.
  EXPECT_EQ(mixed, "7 b.8");
  expect_alike_in_every_chunk_size(folder.file("d.csv"), whole);
}

// Character values of eight bytes or fewer: the rows are laid out over the numbers' cells.
TEST(CsvChunks, ShortCharacterValuesReadAsInOneChunk) {
  const TempFolder folder("quarnel-data");
  folder.write("d.csv", "id,late,mixed,x\n1, ,7,1.5\n2,\"a\nb\",,2\n3,  z,b,\n4,,.,1e-400\n");
  const Outcome whole = read_in_chunks(folder.file("d.csv"), kWhole);
  ASSERT_EQ(whole.why, "");
  ASSERT_EQ(whole.variables, (std::vector<std::string>{"id num 8", "late char 3", "mixed char 1", "x num 8"}));
  // Four cells of eight bytes each: id at 0, late at 8, mixed at 16 and x at 24.
  ASSERT_EQ(whole.rows.size(), 4 * 32);
  const std::string zeros(5, '\0');
  // Blanks fill a value up to its variable's length, and zero bytes fill the rest of the cell:
  // three characters and five zeros for late.
  const std::string late[] = {"   " + zeros, "a\nb" + zeros, "  z" + zeros, "   " + zeros};
  const std::string mixed[] = {"7", " ", "b", "."};
  for (int64_t i = 0; i < 4; ++i) {
    EXPECT_EQ(text_at(whole, i, 8, 8, 32), late[i]) << i;
    EXPECT_EQ(text_at(whole, i, 16, 8, 32), mixed[i] + std::string(7, '\0')) << i;
  }
  double x = 0;
  std::memcpy(&x, whole.rows.data() + 32 + 24, 8);
  EXPECT_EQ(x, 2);
  expect_alike_in_every_chunk_size(folder.file("d.csv"), whole);
}

TEST(CsvChunks, RefusalsNameTheSameLineInEveryChunkSize) {
  struct Case {
    std::string text, why;
  } cases[] = {
      {"a,b\n1,\"x\ny\"\n2,3,4\n", "line 4: the row has 3 values, but the header names 2 variables"},
      {"a,b\n1,2\n\"open,\n3\n", "line 3: a quoted value is not closed"},
      {"a,b\n1,\"x\"y\n", "line 2: a quoted value is followed by more than a comma or the end of the line"},
      {"a,b\n1,x\"y\n2,\"z\"\n", "line 2: a quote stands inside a value that is not quoted"},
      {"", "line 1: the file has no header row"},
  };
  const TempFolder folder("quarnel-data");
  for (const Case &c : cases) {
    folder.write("d.csv", c.text);
    const std::string expect = folder.file("d.csv") + ", " + c.why;
    for (size_t chunk : kChunkSizes) EXPECT_EQ(read_in_chunks(folder.file("d.csv"), chunk).why, expect) << chunk;
  }
}

}  // namespace

}  // namespace csv_chunks_test
