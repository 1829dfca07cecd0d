/*
 * Provides the byte and UTF-16 primitives, leaning on the C library where it has a match. The
 * hand-written byte scans and case changes work on 8-byte words for speed and finish the remainder
 * byte by byte, with the same result either way. UTF-16 loops go unit by unit. The routines keep
 * no state, and lengths come from the caller except for the NUL-terminated texts.
 */
#include "base/bytes.h"

#include <cstring>

#include "base/words.h"

namespace {

using znum::broadcast8;
using znum::load8;

// Going through memcpy allows any alignment of the text.
void store8(void *p, uint64_t w) { std::memcpy(p, &w, sizeof w); }

// Flips the case bit (0x20) of every byte of w in [lo, hi]; lo and hi are ASCII letters, so
// bytes with the high bit set are never touched and no sum carries into the next byte.
uint64_t flip_case(uint64_t w, uint8_t lo, uint8_t hi) {
  constexpr uint64_t high = 0x8080808080808080ull;
  // With the top bits cleared, each byte is at most 0x7f and has room for the additions below.
  const uint64_t heptets = w & ~high;
  const uint64_t at_least_lo = heptets + broadcast8(static_cast<uint8_t>(0x80 - lo));
  const uint64_t above_hi = heptets + broadcast8(static_cast<uint8_t>(0x80 - hi - 1));
  // A byte's top bit survives only if it reached lo, did not pass hi and was ASCII. For a-z the
  // addends are 0x1f and 0x05: 'k' (0x6b) gives 0x8a and 0x70, so it is in range, while '{' (0x7b)
  // gives 0x80 in the second sum and is left out.
  const uint64_t in_range = at_least_lo & ~above_hi & ~w & high;
  // Shifting 0x80 right by two yields 0x20, the case bit, so 0x6b becomes 0x4b, 'K'.
  return w ^ (in_range >> 2);
}

void change_case(char *text, uint64_t n, uint8_t lo, uint8_t hi) {
  uint64_t i = 0;
  // i never passes n, so n - i cannot wrap, whereas i + 16 could for a huge n.
  for (; n - i >= 16; i += 16) {
    store8(text + i, flip_case(load8(text + i), lo, hi));
    store8(text + i + 8, flip_case(load8(text + i + 8), lo, hi));
  }
  for (; i < n; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c >= lo && c <= hi) text[i] = static_cast<char>(c ^ 0x20);
  }
}

}  // namespace

extern "C" {

uint64_t zcstrlen(const char *text) { return text == nullptr ? 0 : std::strlen(text); }

uint64_t zwcslen(const char16_t *text) {
  if (text == nullptr) return 0;
  uint64_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

void zcstrcpy(const char *source, char *destination) {
  if (destination == nullptr) return;
  if (source == nullptr) {
    destination[0] = '\0';
    return;
  }
  std::memmove(destination, source, std::strlen(source) + 1);
}

void zwcscpy(const char16_t *source, char16_t *destination) {
  if (destination == nullptr) return;
  if (source == nullptr) {
    destination[0] = 0;
    return;
  }
  // The count includes the terminating unit and is scaled from units to bytes.
  std::memmove(destination, source, (zwcslen(source) + 1) * sizeof(char16_t));
}

void zupcase(char *text, uint64_t n) { change_case(text, n, 'a', 'z'); }

void zlowcase(char *text, uint64_t n) { change_case(text, n, 'A', 'Z'); }

int32_t zallbyte(uint8_t value, const void *data, uint64_t n) {
  const auto *p = static_cast<const uint8_t *>(data);
  const uint64_t word = broadcast8(value);
  uint64_t i = 0;
  for (; n - i >= 16; i += 16) {
    if (load8(p + i) != word || load8(p + i + 8) != word) return 0;
  }
  for (; i < n; ++i) {
    if (p[i] != value) return 0;
  }
  return 1;
}

int32_t zallwide(uint16_t value, const char16_t *data, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    if (static_cast<uint16_t>(data[i]) != value) return 0;
  }
  return 1;
}

void zfillbyte(void *data, uint8_t value, uint64_t n) { std::memset(data, value, n); }

void zfillwide(char16_t *data, uint16_t value, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) data[i] = static_cast<char16_t>(value);
}

int32_t zcmpbytes(const void *a, const void *b, uint64_t n) {
  const int c = std::memcmp(a, b, n);
  // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t zcmpwide(const char16_t *a, const char16_t *b, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i) {
    const auto ua = static_cast<uint16_t>(a[i]);
    const auto ub = static_cast<uint16_t>(b[i]);
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  return 0;
}

void zcopybytes(const void *source, void *destination, uint64_t n) {
  const auto *s = static_cast<const uint8_t *>(source);
  auto *d = static_cast<uint8_t *>(destination);
  const auto from = reinterpret_cast<uintptr_t>(s);
  const auto to = reinterpret_cast<uintptr_t>(d);
  // memcpy is allowed only for disjoint ranges. Overlapping ones take the byte loop, whose order
  // is part of the contract: copying 3 bytes of "abcd" one place to the right gives "aaaa".
  if (to >= from + n || from >= to + n) {
    std::memcpy(d, s, n);
    return;
  }
  for (uint64_t i = 0; i < n; ++i) d[i] = s[i];
}

void zmovebytes(const void *source, void *destination, uint64_t n) { std::memmove(destination, source, n); }

int64_t zfindbyte(const void *data, uint64_t n, uint8_t value) {
  if (data == nullptr || n == 0) return -1;
  const void *hit = std::memchr(data, value, n);
  return hit == nullptr ? -1 : static_cast<const uint8_t *>(hit) - static_cast<const uint8_t *>(data);
}

int64_t zskipbyte(const void *data, uint64_t n, uint8_t value) {
  if (data == nullptr || n == 0) return -1;
  const auto *p = static_cast<const uint8_t *>(data);
  const uint64_t word = broadcast8(value);
  uint64_t i = 0;
  for (; n - i >= 8; i += 8) {
    // The XOR is zero where bytes match, so the first nonzero byte marks the answer: skipping
    // blanks in a word with three leading blanks gives i + 3.
    const uint64_t x = load8(p + i) ^ word;
    if (x != 0) return static_cast<int64_t>(i) + znum::first_byte_set(x);
  }
  // Fewer than 8 bytes are left, too few for another word load within the data.
  for (; i < n; ++i) {
    if (p[i] != value) return static_cast<int64_t>(i);
  }
  return -1;
}

int64_t zskipwide(const char16_t *data, uint64_t n, uint16_t value) {
  if (data == nullptr || n == 0) return -1;
  for (uint64_t i = 0; i < n; ++i) {
    if (static_cast<uint16_t>(data[i]) != value) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // extern "C"
