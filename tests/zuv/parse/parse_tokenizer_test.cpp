// The statement tokenizer: token classes, values, positions and what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/missing.h"
#include "zuv/parse/tokenizer.h"

namespace {

using namespace zuv::parse;

// Joins the class numbers with single blanks, so one string comparison covers the number, order
// and kind of the tokens. The end token is included, which is why each expected row finishes with
// 151.
std::string classes(const TokenStream &s) {
  std::string out;
  for (const qvtoken &t : s.tokens) out += (out.empty() ? "" : " ") + std::to_string(t.cls);
  return out;
}

// Lets two doubles be compared bit by bit. With == a NaN is unequal even to itself, and 0.0 would
// equal -0.0.
uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

TEST(Tokenizer, ClassesOfEveryKindOfToken) {
  struct Case {
    const char *text;
    const char *classes;
  } cases[] = {
      {"assess ps;", "2 2 1 151"},
      {"x1-x5 a--b", "2 23 2 2 23 23 2 151"},
      {"'it''s' \"q\"", "3 3 151"},
      {"12 1.5 .5 1e3 2E-2", "4 5 5 5 5 151"},
      {"work.a lib.b_1", "6 6 151"},
      {"best12. date9. $char10. x.", "7 7 7 7 151"},
      {"'01jan1960'd '10:30't '01jan1960:00:00:01'dt", "8 9 10 151"},
      {". ._ .a .Z", "11 11 11 11 151"},
      {"'my var'n", "12 151"},
      {"( ) * - / : = @ |", "20 21 22 23 24 25 26 27 150 151"},
      {"ref=-1 k=(-2) a -1", "2 26 4 2 26 20 4 21 2 23 4 151"},
      {"a /* comment; */ b", "2 2 151"},
      {"* a comment statement; c;", "2 1 151"},
  };
  for (const Case &c : cases) {
    // A minus sign belongs to the number after = or an opening parenthesis, so ref=-1 gives 2 26
    // 4. After a name it is a token of its own: a -1 gives 2 23 4.
    const TokenStream s = tokenize(c.text, 1, 1);
    EXPECT_EQ(classes(s), c.classes) << c.text;
    // The streamed text is evaluated only when the expectation fails, and then errors has a first
    // element to show.
    EXPECT_TRUE(s.errors.empty()) << c.text << ": " << s.errors.front().message;
  }
}

TEST(Tokenizer, ValuesOfStringsNumbersDatesAndMissingValues) {
  const TokenStream s = tokenize(
      "'it''s' 'a b'N 25e-1 '01jan1960'd '02jan1960'd '31dec1959'd '29feb2000'd '01:00't "
      "'02jan1960:00:00:10'dt . ._ .A .Z",
      1, 1);
  // Thirteen constants and the end token; checked fatally because the lines below index into both
  // lists.
  ASSERT_EQ(s.tokens.size(), 14u);
  EXPECT_EQ(s.values[0], "it's");
  EXPECT_EQ(s.values[1], "a b");
  EXPECT_EQ(s.tokens[2].number, 2.5);
  EXPECT_EQ(s.tokens[3].number, 0);
  EXPECT_EQ(s.tokens[4].number, 1);
  EXPECT_EQ(s.tokens[5].number, -1);
  EXPECT_EQ(s.tokens[6].number, 14669);  // days from 1960-01-01 to 2000-02-29
  EXPECT_EQ(s.tokens[7].number, 3600);
  // One day of 86400 seconds plus 10: datetimes count seconds from the start of 1960, dates count
  // days.
  EXPECT_EQ(s.tokens[8].number, 86410);
  EXPECT_EQ(bits(s.tokens[9].number), bits(standard_missing()));
  EXPECT_EQ(bits(s.tokens[10].number), bits(missing_value(qvmiss_underscore)));
  EXPECT_EQ(bits(s.tokens[11].number), bits(missing_value(missing_letter_code('A'))));
  EXPECT_EQ(bits(s.tokens[12].number), bits(missing_value(missing_letter_code('Z'))));
}

TEST(Tokenizer, LinesAndColumnsCountFromTheStepsPlace) {
  // The start column applies to the first line only: quarnel is five characters after column 3, so
  // at 8. The second line counts from 1 again, and the tab takes one column, which puts ps at 10.
  const TokenStream s = tokenize("proc quarnel;\n  assess\tps;", 7, 3);
  ASSERT_GE(s.tokens.size(), 5u);
  EXPECT_EQ(s.tokens[0].line, 7);
  EXPECT_EQ(s.tokens[0].column, 3);
  EXPECT_EQ(s.tokens[1].column, 8);
  EXPECT_EQ(s.tokens[3].line, 8);
  EXPECT_EQ(s.tokens[3].column, 3);
  EXPECT_EQ(s.tokens[4].column, 10);
}

TEST(Tokenizer, RefusesWhatItCannotRead) {
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"a < b", "badchar"},
      {"12abc", "badnumber"},
      {"'31feb2000'd", "badconstant"},
      {"'25:00't", "badconstant"},
      {"'abc'x", "badsuffix"},
      {"'never closed", "unclosedstring"},
      {"/* never closed", "unclosedcomment"},
      {"a234567890123456789012345678901234 b", "longname"},
  };
  for (const Case &c : cases) {
    const TokenStream s = tokenize(c.text, 1, 1);
    ASSERT_EQ(s.errors.size(), 1u) << c.text;
    EXPECT_EQ(s.errors[0].message, c.message) << c.text;
    // Even refused text ends in the end token, so a reader of the stream finds its stop.
    EXPECT_EQ(s.tokens.back().cls, tok_end);
  }
}

}  // namespace
