// Reading a data set on several threads gives what one thread gives: the same variables,
// the same bytes in every row and the same refusal, whatever the parts' size, with quoted
// values, line ends and columns turning to text placed across the parts' ends.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/zuv/data/data_support.h"
#include "zuv/data/dataset_file.h"

namespace csv_threads_test {

namespace {

using zuv::test::TempFolder;

constexpr size_t kWhole = size_t{1} << 26;  // more than any file here
const int kThreads[] = {1, 2, 3, 8};
constexpr uintmax_t kLargeFixture = 16 * 1024;

struct Outcome {
  std::vector<std::string> variables;  // name, type and length of each
  std::string rows;                    // the bytes of every observation
  int64_t observations = 0;
  int32_t row_length = 0;
  std::string why;
  std::vector<std::string> first_texts;  // of the character columns that hold numbers too
  bool operator==(const Outcome &) const = default;
};

Outcome read(const std::string &path, size_t part_bytes, int threads) {
  Outcome out;
  auto ds = zuv::read_dataset("T", "D", "", path, nullptr, &out.why, part_bytes, threads);
  if (ds == nullptr) return out;
  for (int32_t j = 1; j <= ds->variable_count(); ++j) {
    const zuv::Variable &v = *ds->variable(j);
    out.variables.push_back(v.name + (v.numeric ? " num " : " char ") + std::to_string(v.length));
  }
  for (const auto &t : ds->remarks.character) {
    out.first_texts.push_back(t.variable + " " + t.value + " line " + std::to_string(t.line));
  }
  out.observations = ds->observations();
  out.row_length = ds->row_length();
  if (ds->observations() > 0) {
    out.rows.assign(reinterpret_cast<const char *>(ds->row(0)),
                    static_cast<size_t>(ds->observations() * ds->row_length()));
  }
  return out;
}

std::string text_at(const Outcome &o, int64_t row, size_t position, size_t length) {
  return o.rows.substr(static_cast<size_t>(row * o.row_length) + position, length);
}

double number_at(const Outcome &o, int64_t row, size_t position) {
  double v = 0;
  std::memcpy(&v, o.rows.data() + row * o.row_length + static_cast<int64_t>(position), 8);
  return v;
}

void expect_alike(const std::string &path, const Outcome &whole, const std::vector<size_t> &part_sizes) {
  for (int threads : kThreads) {
    for (size_t part : part_sizes) {
      const Outcome o = read(path, part, threads);
      EXPECT_EQ(o.why, whole.why) << threads << " threads, parts of " << part;
      EXPECT_EQ(o.variables, whole.variables) << threads << " threads, parts of " << part;
      EXPECT_EQ(o.observations, whole.observations) << threads << " threads, parts of " << part;
      EXPECT_EQ(o.first_texts, whole.first_texts) << threads << " threads, parts of " << part;
      EXPECT_TRUE(o.rows == whole.rows) << threads << " threads, parts of " << part;
    }
  }
}

// Every CSV file of the test fixtures and examples, good and malformed.
TEST(CsvThreads, EveryFixtureReadsAsOnOneThread) {
  namespace fs = std::filesystem;
  int read_well = 0;
  int64_t observations = 0;
  for (const char *root : {"tests/fixtures", "examples"}) {
    for (const auto &entry : fs::recursive_directory_iterator(zuv::test::source_path(root))) {
      if (entry.path().extension() != ".csv") continue;
      const std::string path = entry.path().string();
      const Outcome whole = read(path, kWhole, 1);
      read_well += whole.why.empty();
      observations += whole.observations;
      SCOPED_TRACE(path);
      // Parts of a byte or a few put a part's end at every place of the small files; in the
      // large ones (the LaLonde data and its results, the random problems) the same places come
      // again and again, at a hand-over per byte, so their parts are longer.
      const bool large = entry.file_size() > kLargeFixture;
      expect_alike(path, whole, large ? std::vector<size_t>{256, 4099} : std::vector<size_t>{1, 7, 256});
    }
  }
  EXPECT_GE(read_well, 30);
  EXPECT_GE(observations, 614);  // lalonde alone has 614
}

// Quoted values holding commas, line ends and doubled quotes, of lengths that put their line
// ends on every side of the parts' ends; a short text column and numbers between.
TEST(CsvThreads, QuotedValuesWithLineEndsAcrossPartsReadAsOnOneThread) {
  const TempFolder folder("quarnel-data");
  std::string text = "id,note,code,x\r\n";
  std::mt19937 rng(15);
  const char *pieces[] = {"a", ",", "\n", "\"\"", " ", "\r\n", "bc"};
  for (int i = 1; i <= 400; ++i) {
    std::string note;
    const int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) note += pieces[rng() % 7];
    text += std::to_string(i) + ",\"" + note + "\"," + (i % 3 == 0 ? "\"q,\"" : "k" + std::to_string(i % 7)) + "," +
            std::to_string(i) + ".25" + (i % 5 == 0 ? "\r\n" : "\n");
    if (i % 50 == 0) text += "\n";  // an empty line now and then
  }
  folder.write("d.csv", text);
  const Outcome whole = read(folder.file("d.csv"), kWhole, 1);
  ASSERT_EQ(whole.why, "");
  ASSERT_EQ(whole.observations, 400);
  ASSERT_EQ(whole.variables.size(), 4u);
  EXPECT_EQ(whole.variables[2], "code char 2");
  EXPECT_EQ(text_at(whole, 2, whole.row_length - 16, 2), "q,");
  EXPECT_EQ(number_at(whole, 399, static_cast<size_t>(whole.row_length - 8)), 400.25);
  expect_alike(folder.file("d.csv"), whole, {1, 2, 3, 7, 64, 1000});
}

// Numbers in every form, missing values, a column that turns to text late (after parts of
// numbers have gone), one text from the start longer than eight bytes, one short.
TEST(CsvThreads, TwentyThousandRowsOfTwentyColumnsReadAsOnOneThread) {
  const TempFolder folder("quarnel-data");
  std::string text = "id";
  for (int j = 1; j < 20; ++j) text += ",x" + std::to_string(j);
  text += ",late,name,tag\n";
  std::mt19937_64 rng(20261215);
  std::normal_distribution<double> normal;
  char buf[32];
  for (int i = 1; i <= 20000; ++i) {
    text += std::to_string(i);
    for (int j = 1; j < 20; ++j) {
      const double v = normal(rng);
      text += ',';
      if (v > 2.5)
        text += j % 2 ? "." : ".A";
      else if (v < -2.8)
        text += " ";
      else if (j == 5)
        text += std::to_string(static_cast<int64_t>(v * 1e6));
      else if (j == 7)
        text.append(buf, std::to_chars(buf, buf + sizeof buf, v * 1e-300).ptr);
      else
        text.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr);
    }
    text += ',' + (i == 17000 ? std::string("n/a") : " " + std::to_string(i % 97) + ".50");
    text += ",name number " + std::to_string(i) + "," + (i % 4 ? "t" : "") + "\n";
  }
  folder.write("d.csv", text);
  const std::string path = folder.file("d.csv");
  const Outcome whole = read(path, kWhole, 1);
  ASSERT_EQ(whole.why, "");
  ASSERT_EQ(whole.observations, 20000);
  ASSERT_EQ(whole.variables.size(), 23u);
  EXPECT_EQ(whole.variables[20], "late char 6");
  EXPECT_EQ(whole.variables[21], "name char 17");
  EXPECT_EQ(whole.variables[22], "tag char 1");
  // late: 20 numbers, then a room of 8 bytes for 6; name 24 bytes for 17; tag 8.
  ASSERT_EQ(whole.row_length, 20 * 8 + 8 + 24 + 8);
  EXPECT_EQ(text_at(whole, 0, 160, 8), std::string(" 1.50 ") + '\0' + '\0');
  EXPECT_EQ(text_at(whole, 16999, 160, 6), "n/a   ");
  EXPECT_EQ(text_at(whole, 19999, 168, 17), "name number 20000");
  EXPECT_EQ(text_at(whole, 3, 192, 1), " ");
  EXPECT_EQ(number_at(whole, 19999, 0), 20000);
  // Only late holds numbers beside its text; the header is line 1.
  EXPECT_EQ(whole.first_texts, (std::vector<std::string>{"late n/a line 17001"}));
  // Every row in its place: its id, and its text values after the numbers.
  int misplaced = 0;
  for (int i = 1; i <= 20000; ++i) {
    std::string late = i == 17000 ? "n/a" : " " + std::to_string(i % 97) + ".50",
                name = "name number " + std::to_string(i);
    late.resize(6, ' ');
    name.resize(17, ' ');
    misplaced += number_at(whole, i - 1, 0) != i || text_at(whole, i - 1, 160, 6) != late ||
                 text_at(whole, i - 1, 168, 17) != name || text_at(whole, i - 1, 192, 1) != (i % 4 ? "t" : " ");
  }
  EXPECT_EQ(misplaced, 0);
  // Whatever the parts, the same; parts of 4 KiB put the turn long after the first parts.
  expect_alike(path, whole, {4096, 100000});
}

// The first value that turns a column of numbers to text, and its line, counted over quoted
// line ends and empty lines, wherever the parts end; a column of text alone, and one that
// turns on its first value, for which a later number tells.
TEST(CsvThreads, TheFirstTextOfAColumnOfNumbersIsFoundWithItsLine) {
  const TempFolder folder("quarnel-data");
  std::string text = "id,note,x,code,first\n";
  int64_t line = 2, na_line = 0;
  for (int i = 1; i <= 600; ++i) {
    if (i == 451) na_line = line;
    const std::string note = i % 3 ? "plain" : "\"two\nlines\"";
    text += std::to_string(i) + "," + note + "," +
            (i == 451   ? "NA"
             : i == 520 ? "n/a"
                        : std::to_string(i)) +
            ",k" + std::to_string(i % 7) + "," + (i == 1 ? "none" : std::to_string(i)) + "\n";
    line += i % 3 ? 1 : 2;
    if (i % 40 == 0) text += "\n", ++line;
  }
  folder.write("d.csv", text);
  const Outcome whole = read(folder.file("d.csv"), kWhole, 1);
  ASSERT_EQ(whole.why, "");
  ASSERT_EQ(whole.observations, 600);
  EXPECT_EQ(whole.first_texts, (std::vector<std::string>{"x NA line " + std::to_string(na_line), "first none line 2"}));
  expect_alike(folder.file("d.csv"), whole, {1, 3, 64, 1000});
}

// One value far longer than the rest of the file's rows: the rows need more memory than the
// cells read, and are laid out in a table of their own.
TEST(CsvThreads, AValueLongerThanTheCellsHoldGetsATableOfItsOwn) {
  const TempFolder folder("quarnel-data");
  std::string text = "x,s\n";
  for (int i = 0; i < 100; ++i) text += std::to_string(i) + (i == 60 ? "," + std::string(2000, 'w') + "\n" : ",ab\n");
  folder.write("d.csv", text);
  const Outcome whole = read(folder.file("d.csv"), kWhole, 1);
  ASSERT_EQ(whole.why, "");
  ASSERT_EQ(whole.variables, (std::vector<std::string>{"x num 8", "s char 2000"}));
  ASSERT_EQ(whole.row_length, 8 + 2000);
  EXPECT_EQ(number_at(whole, 99, 0), 99);
  EXPECT_EQ(text_at(whole, 60, 8, 2000), std::string(2000, 'w'));
  EXPECT_EQ(text_at(whole, 61, 8, 2000), "ab" + std::string(1998, ' '));
  expect_alike(folder.file("d.csv"), whole, {1, 16, 300});
}

TEST(CsvThreads, RefusalsNameTheFirstBadLineOnEveryThreadCount) {
  std::string good;
  for (int i = 0; i < 300; ++i) good += std::to_string(i) + ",\"v\n" + std::to_string(i) + "\"\n";  // two lines each
  struct Case {
    const char *name;
    std::string text, why;
  } cases[] = {
      {"too many values late", "a,b\n" + good + "2,3,4\n" + good,
       "line 602: the row has 3 values, but the header names 2 variables"},
      {"a stray quote before a good part", "a,b\n" + good + "1,x\"y\n" + good + "5\n",
       "line 602: a quote stands inside a value that is not quoted"},
      {"a quote closed early, then a short row", "a,b\n" + good + "1,\"x\"y\n" + good,
       "line 602: a quoted value is followed by more than a comma or the end of the line"},
      {"not closed at the end", "a,b\n" + good + "\"open,\n3\n", "line 602: a quoted value is not closed"},
      {"the first of two bad rows", "a,b\n" + good + "1\n" + good + "1,2,3\n",
       "line 602: the row has 1 values, but the header names 2 variables"},
      {"a bad header", "a,\"b\n" + good,
       "line 2: a quoted value is followed by more than a comma or the end of the line"},
      {"empty lines only", "\n\n\r\n", "line 1: the file has no header row"},
  };
  const TempFolder folder("quarnel-data");
  for (const Case &c : cases) {
    folder.write("d.csv", c.text);
    const std::string expect = folder.file("d.csv") + ", " + c.why;
    for (int threads : kThreads) {
      for (size_t part : {size_t{1}, size_t{3}, size_t{16}, size_t{500}, kWhole}) {
        EXPECT_EQ(read(folder.file("d.csv"), part, threads).why, expect)
            << c.name << ", " << threads << " threads, parts of " << part;
      }
    }
  }
}

// A column the description makes numeric refuses its first value that is no number, even
// when a later part reads a bad value first.
TEST(CsvThreads, DeclaredNumbersRefuseTheFirstTextInFileOrder) {
  const TempFolder folder("quarnel-data");
  std::string text = "a,b\n";
  for (int i = 0; i < 2000; ++i) text += std::to_string(i) + (i == 700 ? ",x7\n" : i == 1900 ? ",x19\n" : ",1\n");
  folder.write("d.csv", text);
  folder.write("d.json", R"({"variables": {"b": {"type": "num"}}})");
  const std::string expect = folder.file("d.csv") + ", line 702: 'x7' is not a number, and d.json makes b numeric";
  for (int threads : kThreads) {
    for (size_t part : {size_t{5}, size_t{256}, kWhole})
      EXPECT_EQ(read(folder.file("d.csv"), part, threads).why, expect);
  }
}

}  // namespace

}  // namespace csv_threads_test
