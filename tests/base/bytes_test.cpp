// The byte and UTF-16 primitives, with block and tail paths exercised at every length.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace {

// A null pointer counts as an empty string. The wide length is in 16-bit units, so the accented
// letter counts once.
TEST(Bytes, Lengths) {
  EXPECT_EQ(zcstrlen(nullptr), 0u);
  EXPECT_EQ(zcstrlen(""), 0u);
  EXPECT_EQ(zcstrlen("abc"), 3u);
  EXPECT_EQ(zwcslen(nullptr), 0u);
  EXPECT_EQ(zwcslen(u""), 0u);
  EXPECT_EQ(zwcslen(u"PS\u00e9"), 3u);
}

// The source comes first and the destination second, the reverse of strcpy. A null source still
// writes the terminator, leaving an empty string.
TEST(Bytes, StringCopies) {
  char buf[8] = "xxxxxxx";
  zcstrcpy("ab", buf);
  EXPECT_STREQ(buf, "ab");
  zcstrcpy(nullptr, buf);
  EXPECT_STREQ(buf, "");
  zcstrcpy("ab", nullptr);  // nothing happens

  char16_t wbuf[8] = u"xxxxxxx";
  zwcscpy(u"ab", wbuf);
  EXPECT_EQ(std::u16string(wbuf), u"ab");
  zwcscpy(nullptr, wbuf);
  EXPECT_EQ(wbuf[0], 0);
  zwcscpy(u"ab", nullptr);
}

TEST(Bytes, CaseChangesEveryByteAtEveryLength) {
  std::string all(256, '\0');
  for (int c = 0; c < 256; ++c) all[static_cast<size_t>(c)] = static_cast<char>(c);
  // The lengths sit on and around multiples of 16, and the starts move by 37 to vary the bytes and
  // alignment. Only length 256 covers every byte value in one call.
  for (size_t n : {0, 1, 7, 15, 16, 17, 31, 32, 33, 256}) {
    for (size_t start = 0; start + n <= 256; start += 37) {
      std::string up = all.substr(start, n), low = up;
      zupcase(up.data(), n);
      zlowcase(low.data(), n);
      for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(all[start + i]);
        // Only the ASCII letters may change; spelling out the ranges keeps the expectation
        // independent of the locale.
        const unsigned char want_up = (c >= 'a' && c <= 'z') ? c - 32 : c;
        const unsigned char want_low = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        ASSERT_EQ(static_cast<unsigned char>(up[i]), want_up) << c;
        ASSERT_EQ(static_cast<unsigned char>(low[i]), want_low) << c;
      }
    }
  }
}

TEST(Bytes, AllFillFindSkip) {
  // Length 0 is included: an empty range counts as all equal, and both searches return -1.
  for (size_t n = 0; n <= 40; ++n) {
    std::vector<unsigned char> data(n + 1, 0xAA);
    zfillbyte(data.data(), 0x5C, n);
    EXPECT_EQ(data[n], 0xAA);  // nothing written past n
    EXPECT_EQ(zallbyte(0x5C, data.data(), n), 1);
    EXPECT_EQ(zskipbyte(data.data(), n, 0x5C), -1);
    EXPECT_EQ(zfindbyte(data.data(), n, 0x00), -1);
    // A single 0x00 among 0x5C bytes is both the first byte to differ and the first match, so skip
    // and find must return the same position.
    for (size_t pos = 0; pos < n; ++pos) {
      std::vector<unsigned char> d = data;
      d[pos] = 0x00;
      EXPECT_EQ(zallbyte(0x5C, d.data(), n), 0) << n << " " << pos;
      EXPECT_EQ(zskipbyte(d.data(), n, 0x5C), static_cast<int64_t>(pos)) << n << " " << pos;
      EXPECT_EQ(zfindbyte(d.data(), n, 0x00), static_cast<int64_t>(pos)) << n << " " << pos;
    }
  }
  EXPECT_EQ(zfindbyte(nullptr, 4, 1), -1);
  EXPECT_EQ(zskipbyte(nullptr, 4, 1), -1);
}

TEST(Bytes, WideUnits) {
  char16_t w[6];
  zfillwide(w, 0xFFFE, 6);
  EXPECT_EQ(zallwide(0xFFFE, w, 6), 1);
  EXPECT_EQ(zallwide(0xFFFE, w, 0), 1);
  EXPECT_EQ(zskipwide(w, 6, 0xFFFE), -1);
  w[4] = u'a';
  EXPECT_EQ(zallwide(0xFFFE, w, 6), 0);
  // Counts are in units, so four units end just before the changed one at index 4.
  EXPECT_EQ(zallwide(0xFFFE, w, 4), 1);
  EXPECT_EQ(zskipwide(w, 6, 0xFFFE), 4);
  EXPECT_EQ(zskipwide(nullptr, 6, 0), -1);
  EXPECT_EQ(zskipwide(w, 0, 0), -1);

  const char16_t a[] = {u'a', 0x8000, u'c'}, b[] = {u'a', 0x0001, u'c'};
  // Read as signed, 0x8000 would be negative and sort below 1.
  EXPECT_EQ(zcmpwide(a, b, 3), 1);  // units compare unsigned
  EXPECT_EQ(zcmpwide(b, a, 3), -1);
  EXPECT_EQ(zcmpwide(a, b, 1), 0);
}

TEST(Bytes, CompareAndCopies) {
  EXPECT_EQ(zcmpbytes("ab\x80", "ab\x01", 3), 1);
  EXPECT_EQ(zcmpbytes("ab\x01", "ab\x80", 3), -1);
  EXPECT_EQ(zcmpbytes("abc", "abd", 2), 0);

  char buf[8] = "ABCDEFG";
  // ABCD lands intact from index 2 on; a plain front-to-back copy would give ABABABG.
  zmovebytes(buf, buf + 2, 4);  // overlapping move: correct
  EXPECT_EQ(std::string(buf, 7), "ABABCDG");

  char seq[8] = "ABCDEFG";
  // Each byte is read after the previous one was written, so A spreads over five places. A memmove
  // would give AABCDFG instead.
  zcopybytes(seq, seq + 1, 4);  // front to back: the first byte repeats
  EXPECT_EQ(std::string(seq, 7), "AAAAAFG");

  char dst[8] = "-------";
  zcopybytes("XYZ", dst, 3);
  EXPECT_EQ(std::string(dst, 7), "XYZ----");
}

}  // namespace
