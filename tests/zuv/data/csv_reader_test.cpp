// The CSV reader record by record: lines with and without quotes give the same kind of
// values, line ends in every form, and the line each record began on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zuv/data/csv.h"

namespace {

// One record as read, with the number of the line it began on. The defaulted comparison covers
// both members, so a right split with a wrong line number fails too.
struct Record {
  int64_t line;
  std::vector<std::string> values;
  bool operator==(const Record &) const = default;
};

// Copies each record's views into strings before the next call, which is handed the same vector
// again. A CsvError passes through to the caller, and the records read before it are lost.
std::vector<Record> records(std::string_view text) {
  zuv::CsvReader reader(text);
  std::vector<std::string_view> values;
  std::vector<Record> out;
  while (reader.next(values)) out.push_back({reader.line(), {values.begin(), values.end()}});
  return out;
}

TEST(CsvReader, PlainAndQuotedLinesSplitAlike) {
  struct Case {
    const char *name;
    std::string text;
    std::vector<Record> expect;
  } cases[] = {
      {"plain", "a,b,c\n1,,3\n", {{1, {"a", "b", "c"}}, {2, {"1", "", "3"}}}},
      {"no final line end", "a,b\n1,2", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"CRLF", "a,b\r\n1,2\r\n", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"CR kept inside a line", "a\r,b\n", {{1, {"a\r", "b"}}}},
      {"CR at the very end", "a,b\r", {{1, {"a", "b"}}}},
      {"a lone CR line", "a\n\r", {{1, {"a"}}, {2, {""}}}},
      {"empty lines skipped", "\n\na\n\r\n\nb\n", {{3, {"a"}}, {6, {"b"}}}},
      {"trailing comma", "a,\n,\n", {{1, {"a", ""}}, {2, {"", ""}}}},
      {"quoted among plain", "x,y\n\"1,5\",2\n3,4\n", {{1, {"x", "y"}}, {2, {"1,5", "2"}}, {3, {"3", "4"}}}},
      {"quoted line end", "\"a\nb\",\"c\"\"d\"\r\ne,f\n", {{1, {"a\nb", "c\"d"}}, {3, {"e", "f"}}}},
      {"quote late in the line", "1,2,\"z\"\n", {{1, {"1", "2", "z"}}}},
  };
  for (const Case &c : cases) EXPECT_EQ(records(c.text), c.expect) << c.name;
}

TEST(CsvReader, MalformedQuotingNamesItsLine) {
  struct Case {
    std::string text;
    int64_t line;
    std::string what;
  } cases[] = {
      {"a\nb\"c\n", 2, "a quote stands inside a value that is not quoted"},
      {"a\n1,2\"\n", 2, "a quote stands inside a value that is not quoted"},
      {"a\n\"open\nstill\n", 2, "a quoted value is not closed"},
      {"a\n\"x\"y\n", 2, "a quoted value is followed by more than a comma or the end of the line"},
  };
  for (const Case &c : cases) {
    try {
      records(c.text);
      // Reached only when no error was thrown; without it, malformed text that is accepted would
      // pass unnoticed.
      ADD_FAILURE() << c.text;
    } catch (const zuv::CsvError &e) {
      EXPECT_EQ(c.line, e.line) << c.text;
      EXPECT_EQ(c.what, e.what()) << c.text;
    }
  }
}

}  // namespace
