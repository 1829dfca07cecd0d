// Blank-padded text primitives: the documented cases, and the word-at-a-time paths against a
// byte-by-byte reading of the same rules.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::TestHost;

// Takes the length explicitly, so NUL bytes in a field are compared too and do not end the string.
std::string field_of(const char *text, size_t n) { return std::string(text, n); }

// The comparison rules of zcmpblank, one byte at a time.
int64_t reference_cmpblank(const std::string &a, const std::string &b) {
  // Goes to the end of the longer text and reads the shorter one as if blanks followed it, so
  // blanks at the end never make a difference.
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    // The size of the result is the one-based position of the first difference and its sign tells
    // which side is lower: ABC against ABD gives -3.
    if (ca != cb) return ca < cb ? -static_cast<int64_t>(i + 1) : static_cast<int64_t>(i + 1);
  }
  return 0;
}

TEST(TextLength, Cases) {
  struct Case {
    std::string text;
    uint64_t expected;
  } cases[] = {
      {"", 0},
      {"        ", 0},
      {std::string(37, ' '), 0},
      {"AB      ", 2},
      {std::string("A\0", 2), 2},  // a NUL is a character, not a terminator
      {"A\t  ", 2},                // only the blank is trimmed
      {"ABCDEFGHIJKLMNOPQ", 17},
      {"ABCDEFGHI" + std::string(20, ' '), 9},
      {" X" + std::string(15, ' '), 2},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zlenblank(c.text.data(), c.text.size()), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(zlenblank(nullptr, 0), 0u);
}

// `last` is the length expected: 0 leaves the text all blank, otherwise the last character stands
// at last - 1. Lengths up to 39 put it at every place within several 8-byte words and in the odd
// bytes behind them.
TEST(TextLength, EveryLengthAndPosition) {
  for (size_t n = 0; n < 40; ++n) {
    for (size_t last = 0; last <= n; ++last) {
      std::string s(n, ' ');
      if (last > 0) s[last - 1] = 'x';
      EXPECT_EQ(zlenblank(s.data(), n), last) << n << " " << last;
    }
  }
}

// Texts of different length are the hard cases. Eight letters against the same eight, 12 blanks
// and an x first differ at index 20, and x is above the blank, hence -21. With \x01 there on the
// left side the result is -21 too, since that byte is below the blank.
TEST(TextCompare, Cases) {
  struct Case {
    std::string a, b;
    int64_t expected;
  } cases[] = {
      {"ABC", "ABC  ", 0},
      {"ABC", "ABD", -3},
      {"ABD", "ABC", 3},
      {"AB", "ABC", -3},
      {"ABC", "AB", 3},
      {std::string("AB\0", 3), "AB", -3},  // NUL sorts below the blank
      {"AB", std::string("AB\0", 3), 3},
      {"", "", 0},
      {"", "   ", 0},
      {"   ", "", 0},
      {"", "A", -1},
      {"A", "", 1},
      {"\xE9", "e", 1},                   // bytes compare unsigned
      {"ABCDEFGHIJ", "ABCDEFGHIK", -10},  // difference in the second word
      {"ABCDEFGH", "ABCDEFGH" + std::string(17, ' '), 0},
      {"ABCDEFGH", "ABCDEFGH" + std::string(12, ' ') + "x", -21},
      {"ABCDEFGH" + std::string(12, ' ') + "\x01", "ABCDEFGH", -21},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zcmpblank(c.a.data(), c.a.size(), c.b.data(), c.b.size()), c.expected)
        << '"' << c.a << "\" vs \"" << c.b << '"';
  }
  EXPECT_EQ(zcmpblank(nullptr, 0, "  ", 2), 0);
  EXPECT_EQ(zcmpblank(nullptr, 0, "a", 1), -1);
}

TEST(TextCompare, AgreesWithByteReading) {
  // A fixed seed, so a failing round comes back the same on the next run.
  std::mt19937 rng(20240611);
  // Blanks take three of the nine places, so runs of them are common. The byte 0x1f lies just
  // below the blank, and 0xff would sort first if bytes were compared as signed.
  const char alphabet[] = {' ', ' ', ' ', 'a', 'b', '\0', '\x1f', '\x7f', '\xff'};
  for (int round = 0; round < 20000; ++round) {
    const size_t la = rng() % 40, lb = rng() % 40;
    std::string a(la, ' '), b(lb, ' ');
    for (char &ch : a) ch = alphabet[rng() % sizeof alphabet];
    // Make long common prefixes and blank tails likely.
    for (size_t i = 0; i < lb; ++i) b[i] = (i < la && rng() % 8 != 0) ? a[i] : alphabet[rng() % sizeof alphabet];
    ASSERT_EQ(zcmpblank(a.data(), la, b.data(), lb), reference_cmpblank(a, b)) << '"' << a << "\" vs \"" << b << '"';
  }
}

// The framework builds a new fixture for each test, so a switch one test sets on its host's kernel
// does not reach the other.
class CaseFoldedCompare : public ::testing::Test {
 protected:
  TestHost host;
};

// Letters that differ only in case count as equal, and the result is again a signed one-based
// position: abD against ABc gives 3 although c and D differ in case as well.
TEST_F(CaseFoldedCompare, ThroughTheUpperCaseTable) {
  struct Case {
    std::string a, b;
    int32_t expected;
  } cases[] = {
      {"Intercept", "intercept", 0},
      {"INTERCEPT", "intercept  ", 0},
      {"abc", "ABD", -3},
      {"abD", "ABc", 3},
      {"ab", "ABC", -3},
      {std::string("ab\x01", 3), "AB", -3},
      {"AB", std::string("ab\x01", 3), 3},
      {"", "", 0},
  };
  host.run([&] {
    for (const Case &c : cases) {
      EXPECT_EQ(
          zcollcmp(c.a.data(), static_cast<int32_t>(c.a.size()), c.b.data(), static_cast<int32_t>(c.b.size()), nullptr),
          c.expected)
          << c.a << " vs " << c.b;
    }
  });
  EXPECT_FALSE(host.last_step().failed());
}

TEST_F(CaseFoldedCompare, NationalCompareGoesToTheHost) {
  // The host's compare is reached through its service: its module's used flag tells.
  constexpr int nls_module = 4;
  host.run([&] {
    // Cleared first because a flag once set stays set; only then does a 0 after the first compare
    // show that the service was not used.
    host.host().record()->used[nls_module] = 0;
    EXPECT_EQ(zcollcmp("Abc", 3, "aBC", 3, nullptr), 0);
    EXPECT_EQ(host.host().record()->used[nls_module], 0);
    host.host().kernel().set_national_compare(true);
    // The national compare keeps the same form of result: C against D at the third character gives
    // -3.
    EXPECT_EQ(zcollcmp("Abc", 3, "aBD", 3, nullptr), -3);
    EXPECT_EQ(host.host().record()->used[nls_module], 1);
    host.host().kernel().set_national_compare(false);
  });
  EXPECT_FALSE(host.last_step().failed());
}

// `trimmed` is the length without the blanks at both ends, counting those inside, so " A B " has
// 3. `offset` is where the text starts afterwards. Centring puts the smaller half in front: two
// characters in a field of five leave three blanks, one before and two behind.
TEST(Justify, Cases) {
  struct Case {
    std::string field;
    char mode;
    std::string expected;
    int32_t trimmed, offset;
  } cases[] = {
      {"AB   ", 'R', "   AB", 2, 3}, {"AB   ", 'r', "   AB", 2, 3},   {"AB   ", 'C', " AB  ", 2, 1},
      {"   AB", 'c', " AB  ", 2, 1}, {"  AB  ", 'C', "  AB  ", 2, 2}, {"   AB", 'L', "AB   ", 2, 0},
      {" A B ", 'l', "A B  ", 3, 0}, {"ABCDE", 'R', "ABCDE", 5, 0},   {"     ", 'R', "     ", 0, 0},
      {" AB  ", 'X', " AB  ", 2, 1},  // an unknown mode changes nothing
  };
  for (const Case &c : cases) {
    // zjustify works in place, so each case hands it a copy and keeps the original for the
    // message.
    std::string f = c.field;
    // Set to -1 so that the zeros expected for an all-blank field must have been written by the
    // call.
    int32_t trimmed = -1, offset = -1;
    zjustify(f.data(), static_cast<int32_t>(f.size()), c.mode, &trimmed, &offset);
    EXPECT_EQ(f, c.expected) << '"' << c.field << "\" " << c.mode;
    EXPECT_EQ(trimmed, c.trimmed) << '"' << c.field << "\" " << c.mode;
    EXPECT_EQ(offset, c.offset) << '"' << c.field << "\" " << c.mode;
  }
  int32_t trimmed = -1, offset = -1;
  zjustify(nullptr, 0, 'L', &trimmed, &offset);
  EXPECT_EQ(trimmed, 0);
  EXPECT_EQ(offset, 0);
  std::string f = " A ";
  zjustify(f.data(), 3, 'R', nullptr, nullptr);  // the outs are optional
  EXPECT_EQ(f, "  A");
}

// A width of n fills exactly n bytes and pads with blanks; ~n copies at most n characters and ends
// them with a NUL, so the buffer needs n + 1 bytes. The result is the number of characters copied,
// without padding or NUL.
TEST(FixedCopy, Cases) {
  char buf[16];
  // The fill makes a write beyond the field visible, as each check reads one byte more than the
  // call may touch.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(zfixcpy("ABCDEF", 6, buf, 4), 4);
  EXPECT_EQ(field_of(buf, 5), "ABCD#");

  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(zfixcpy("ABCDEF", 6, buf, 8), 6);
  EXPECT_EQ(field_of(buf, 9), "ABCDEF  #");

  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(zfixcpy("ABCDEF", 6, buf, ~4), 4);
  EXPECT_EQ(field_of(buf, 6), std::string("ABCD\0#", 6));

  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(zfixcpy("AB", 2, buf, ~4), 2);
  // The NUL follows the text directly and the rest of the field is left alone, unlike the
  // blank-padded form.
  EXPECT_EQ(field_of(buf, 4), std::string("AB\0#", 4));

  std::memset(buf, '#', sizeof buf);
  // A null source counts as empty whatever its length says, so the field comes out all blank.
  EXPECT_EQ(zfixcpy(nullptr, 5, buf, 3), 0);
  EXPECT_EQ(field_of(buf, 4), "   #");

  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(zfixcpy(nullptr, 5, buf, ~3), 0);
  EXPECT_EQ(field_of(buf, 2), std::string("\0#", 2));

  // Overlapping source and field.
  std::memcpy(buf, "XYABCD", 6);
  // The source begins two bytes into the field. The text has to be moved before the padding is
  // written, since the two blanks go to bytes 4 and 5, where the source still holds CD.
  EXPECT_EQ(zfixcpy(buf + 2, 4, buf, 6), 4);
  EXPECT_EQ(field_of(buf, 6), "ABCD  ");
}

// The result is a zero-based position or -1, and an empty pattern matches at 0. For AAB in AAAB
// the attempt at 0 fails on its third character and the match starts at 1, inside the stretch
// already compared.
TEST(Search, Substring) {
  struct Case {
    std::string text, pattern;
    int64_t expected;
  } cases[] = {
      {"ABCABC", "CA", 2},  {"ABCABC", "ABCABCD", -1}, {"ABCABC", "BC", 1}, {"ABCABC", "C", 2}, {"ABCABC", "ABCABC", 0},
      {"ABCABC", "CB", -1}, {"AAAB", "AAB", 1},        {"", "A", -1},       {"ABC", "", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zsubstr(c.text.data(), static_cast<int64_t>(c.text.size()), c.pattern.data(),
                      static_cast<int64_t>(c.pattern.size())),
              c.expected)
        << c.text << " / " << c.pattern;
  }
  EXPECT_EQ(zsubstr("XXABC", 5, "AB", -1), 2);  // a NUL-terminated pattern
  EXPECT_EQ(zsubstr("XXABC", 5, nullptr, -1), 0);
  EXPECT_EQ(zsubstr("XXABC", 0, "A", 1), -1);
  // BC starts at index 3 and would end at 5, one byte past the length of 4 given.
  EXPECT_EQ(zsubstr("XXABC", 4, "BC", 2), -1);  // the match would run past the length
}

TEST(Search, CharacterAndVerify) {
  EXPECT_EQ(zfindchar("ABCABC", 6, 'C'), 2);
  EXPECT_EQ(zfindchar("ABCABC", 6, 'Z'), -1);
  // The byte has to be compared unsigned: as a signed char it would be -1 and never equal 0xff.
  EXPECT_EQ(zfindchar("AB\xff", 3, 0xff), 2);
  EXPECT_EQ(zfindchar(nullptr, 6, 'A'), -1);

  // Gives the position of the first character that is not in the set, or -1 when all are. An empty
  // set therefore fails at 0, and an empty text gives -1.
  EXPECT_EQ(zverify("AAB", 3, "A", 1), 2);
  EXPECT_EQ(zverify("AAA", 3, "A", 1), -1);
  EXPECT_EQ(zverify("", 0, "A", 1), -1);
  EXPECT_EQ(zverify("AAA", 3, "", 0), 0);
  EXPECT_EQ(zverify("ABBA", 4, "BA", 2), -1);
  EXPECT_EQ(zverify("AB\xff", 3, "BA", 2), 2);
}

TEST(Search, AllSame) {
  // 33 is four 8-byte words and one byte more, so the x moved through it below reaches each byte
  // of a word and also the tail.
  const std::string blanks(33, ' ');
  EXPECT_EQ(zallsame(' ', blanks.data(), 33), 1);
  // Without a character to contradict it the answer is 1, and a negative length counts as none.
  EXPECT_EQ(zallsame(' ', "x", 0), 1);
  EXPECT_EQ(zallsame(' ', "x", -4), 1);
  for (size_t pos = 0; pos < blanks.size(); ++pos) {
    std::string s = blanks;
    s[pos] = 'x';
    EXPECT_EQ(zallsame(' ', s.data(), static_cast<int64_t>(s.size())), 0) << pos;
  }
}

// The number stands at the right of the field with blanks before it. If its digits and sign do not
// fit, the whole field is filled with asterisks and zitoa_overflow is returned, so no shortened
// number can be mistaken for a value.
TEST(IntegerText, Cases) {
  struct Case {
    int32_t value;
    int32_t width;
    std::string expected;
    uint32_t result;
  } cases[] = {
      {42, 5, "   42", 0},
      {-7, 2, "-7", 0},
      {123, 2, "**", zitoa_overflow},
      {-7, 1, "*", zitoa_overflow},
      {0, 1, "0", 0},
      {9, 1, "9", 0},
      {-10, 3, "-10", 0},
      {-10, 2, "**", zitoa_overflow},
      {INT_MAX, 10, "2147483647", 0},
      {INT_MIN, 11, "-2147483648", 0},
      {INT_MIN, 12, " -2147483648", 0},
      {INT_MIN, 10, "**********", zitoa_overflow},
  };
  // INT_MIN is the special case: its magnitude 2147483648 is one more than a 32-bit int holds, so
  // it cannot simply be negated. It needs 11 places with the sign, hence the overflow at 10.
  for (const Case &c : cases) {
    std::string f(static_cast<size_t>(c.width), '#');
    EXPECT_EQ(zitoa(c.value, f.data(), c.width), c.result) << c.value;
    EXPECT_EQ(f, c.expected) << c.value;
  }
  char untouched = '#';
  // A field of width 0 has room for nothing, so the call reports overflow without writing even an
  // asterisk.
  EXPECT_EQ(zitoa(1, &untouched, 0), zitoa_overflow);
  EXPECT_EQ(untouched, '#');
}

}  // namespace
