// The session encoding's transcoders against the C library's iconv: UTF-8 and Latin-1 to
// UTF-16 (little-endian) and back, then what has no equivalent, what is not valid and what
// does not fit.
#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>

#include "host/extmods.h"
#include "host/threads.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"
#include "zuv/threads/transcoder.h"

namespace {

using zuv::test::TestHost;

// Gives the reference conversion. The encodings are named with their byte order, as in UTF-16LE,
// so iconv puts no byte order mark in front of the text.
std::string through_iconv(const char *to, const char *from, const std::string &in) {
  iconv_t cd = iconv_open(to, from);
  // EXPECT rather than ASSERT, since ASSERT needs a function that returns void.
  EXPECT_NE(reinterpret_cast<iconv_t>(-1), cd);
  std::string out(in.size() * 4 + 16, '\0');
  char *src = const_cast<char *>(in.data());
  size_t left = in.size();
  char *dst = out.data();
  size_t room = out.size();
  EXPECT_NE(static_cast<size_t>(-1), iconv(cd, &src, &left, &dst, &room));
  iconv_close(cd);
  // The call has lowered the room by the bytes it wrote. Four input bytes get a 32-byte buffer,
  // and one byte of output leaves 31, so the result is cut to 1.
  out.resize(out.size() - room);
  return out;
}

struct Result {
  uint32_t status;
  std::string text;
};

// Makes one call with the whole input. A negative capacity stands for ample room, and any other
// value is the exact size of the output buffer, which lets a test cut it short.
Result run(qvtranscoder *t, const std::string &in, int64_t capacity = -1) {
  std::string out(capacity < 0 ? in.size() * 4 + 16 : static_cast<size_t>(capacity), '\0');
  int64_t written = -1;
  const uint32_t status = t->transcode(t, in.data(), static_cast<int64_t>(in.size()), out.data(),
                                       static_cast<int64_t>(out.size()), &written, nullptr);
  // The transcoder has to set the count whatever its status. Left at -1, it would turn into a huge
  // size and the resize would throw.
  out.resize(static_cast<size_t>(written));
  return {status, out};
}

// Random text of code points below limit (no surrogates), as UTF-32LE bytes.
std::string random_utf32(std::mt19937 &rng, uint32_t limit, size_t n) {
  std::string s;
  // Starts at 1, so the text contains no zero character.
  std::uniform_int_distribution<uint32_t> pick(1, limit - 1);
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp;
    // Surrogates are drawn again, because they are not characters and iconv would reject them.
    // Below 0xD800 the first draw is taken.
    do cp = pick(rng);
    while (cp >= 0xD800 && cp <= 0xDFFF);
    // Lowest byte first: U+20AC becomes AC 20 00 00.
    for (int b = 0; b < 4; ++b) s += static_cast<char>((cp >> (8 * b)) & 0xFF);
  }
  return s;
}

TEST(Transcoders, AgreeWithIconvBothWays) {
  TestHost t;
  qvencoding *enc = t.host().kernel().encoding();
  struct Case {
    // Eight characters, padded with blanks, and the terminator.
    const char name[9];
    const char *iconv_name;
    uint32_t limit;  // code points the session encoding holds
  };
  std::mt19937 rng(11);
  for (const Case &c : {Case{"UTF-8   ", "UTF-8", 0x110000}, Case{"LATIN1  ", "ISO-8859-1", 0x100}}) {
    const uint64_t word = zuv::threads::encoding_word(c.name);
    // The input transcoder turns session text into UTF-16, the result transcoder turns it back.
    // One pair serves all 200 rounds, so state left over from a call could show up as a mismatch.
    auto *in = static_cast<qvtranscoder *>(enc->make_input_transcoder(enc, word, 0, 0));
    auto *out = static_cast<qvtranscoder *>(enc->make_result_transcoder(enc, word, 0, 0));
    ASSERT_NE(nullptr, in);
    ASSERT_NE(nullptr, out);
    for (int round = 0; round < 200; ++round) {
      // Odd rounds draw from the whole range, even rounds stay below 0x800, where UTF-8 needs at
      // most two bytes. Lengths run from 1 to 37 characters.
      const std::string u32 =
          random_utf32(rng, round % 2 ? c.limit : std::min<uint32_t>(c.limit, 0x800), 1 + round % 37);
      const std::string session = through_iconv(c.iconv_name, "UTF-32LE", u32);
      const std::string utf16 = through_iconv("UTF-16LE", "UTF-32LE", u32);
      const Result to16 = run(in, session);
      EXPECT_EQ(0u, to16.status);
      EXPECT_EQ(utf16, to16.text) << c.name << " round " << round;
      const Result back = run(out, utf16);
      EXPECT_EQ(0u, back.status);
      EXPECT_EQ(session, back.text) << c.name << " round " << round;
    }
    in->release(in);
    out->release(out);
  }
  // A name with no transcoder gives null.
  EXPECT_EQ(nullptr, enc->make_input_transcoder(enc, zuv::threads::encoding_word("EBCDIC  "), 0, 0));
}

TEST(Transcoders, WhatHasNoEquivalentBecomesAQuestionMarkAndWhatDoesNotFitStops) {
  TestHost t;
  qvencoding *enc = t.host().kernel().encoding();
  const uint64_t latin1 = zuv::threads::encoding_word("LATIN1  ");
  const uint64_t utf8 = zuv::threads::encoding_word("UTF-8   ");
  auto *to_latin1 = static_cast<qvtranscoder *>(enc->make_result_transcoder(enc, latin1, 0, 0));
  auto *to_utf8 = static_cast<qvtranscoder *>(enc->make_result_transcoder(enc, utf8, 0, 0));
  auto *from_utf8 = static_cast<qvtranscoder *>(enc->make_input_transcoder(enc, utf8, 0, 0));
  // The length is given because the text contains a zero byte. The literal is split because an "a"
  // directly after \x20 would be read as another hex digit.
  const std::string euro_a(
      "\xAC\x20"
      "a\0",
      4);  // U+20AC, 'a' in UTF-16LE
  struct Case {
    qvtranscoder *t;
    std::string in;
    int64_t capacity;
    uint32_t status;
    std::string out;
  };
  // The euro sign takes three bytes in UTF-8, so a capacity of 3 holds it without the "a", and a
  // capacity of 2 holds nothing. Invalid UTF-8 is replaced byte by byte, so C0 AF gives two
  // question marks.
  const Case cases[] = {
      {to_latin1, euro_a, -1, qvst_xc_subst, "?a"},                         // same length: counts as done
      {to_latin1, std::string("a\0\x3D\xD8", 4), -1, qvst_xc_subst, "a?"},  // a lone surrogate
      {to_utf8, euro_a, -1, 0,
       "\xE2\x82\xAC"
       "a"},
      {to_utf8, euro_a, 3, qvst_xc_room, "\xE2\x82\xAC"},
      {to_utf8, euro_a, 2, qvst_xc_room, ""},                      // never half a character
      {to_utf8, std::string("a\0b", 3), -1, qvst_xc_subst, "a?"},  // an odd byte at the end
      {from_utf8,
       "a\xFF"
       "b",
       -1, qvst_xc_subst, std::string("a\0?\0b\0", 6)},
      {from_utf8, "\xC0\xAF", -1, qvst_xc_subst, std::string("?\0?\0", 4)},  // overlong
      {from_utf8, "\xE2\x82", -1, qvst_xc_subst, std::string("?\0?\0", 4)},  // cut short
  };
  for (const Case &c : cases) {
    const Result r = run(c.t, c.in, c.capacity);
    EXPECT_EQ(c.status, r.status) << c.out;
    EXPECT_EQ(c.out, r.text);
  }
  // Starts at a value other than zero, to show that the refused call itself sets the count to 0.
  int64_t written = 5;
  EXPECT_EQ(qvst_kernel_badarg, to_utf8->transcode(to_utf8, nullptr, 4, nullptr, 0, &written, nullptr));
  EXPECT_EQ(0, written);
  // The cases share these three transcoders, so they are released only after the last call.
  to_latin1->release(to_latin1);
  to_utf8->release(to_utf8);
  from_utf8->release(from_utf8);
}

}  // namespace
