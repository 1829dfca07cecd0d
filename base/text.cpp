/*
 * Compares, trims, justifies, copies and searches byte strings of given length, and prints
 * integers into fixed fields. The comparisons built here ignore trailing blanks and return a
 * signed 1-based position, which leaves 0 for equal; the searches return a 0-based index or -1.
 * zlenblank and zcmpblank work on eight bytes at a time through load8 and finish byte by byte.
 * Only zcollcmp depends on globals, the kernel's encoding and the host's upcase table.
 */
#include "base/text.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "base/globals.h"
#include "base/services.h"
#include "base/words.h"

namespace {

using znum::blanks8;
using znum::load8;

// Index of the first byte in [from, to) that is not a blank, or to when there is none.
uint64_t skip_blanks(const char *p, uint64_t from, uint64_t to) {
  // from must not exceed to: the unsigned to - i would wrap and the loop would read past the end.
  uint64_t i = from;
  while (to - i >= 8) {
    // The exclusive or turns each blank into a zero byte, so a non-zero word holds the first
    // non-blank.
    const uint64_t x = load8(p + i) ^ blanks8;
    if (x != 0) return i + znum::first_byte_set(x);
    i += 8;
  }
  while (i < to && p[i] == ' ') ++i;
  return i;
}

// +(i+1) or -(i+1): the signed 1-based position of a difference at 0-based index i.
int64_t position(uint64_t i, bool first_sorts_first) {
  // A difference in the very first byte gives -1 or 1, never 0.
  const int64_t pos = static_cast<int64_t>(i) + 1;
  return first_sorts_first ? -pos : pos;
}

}  // namespace

extern "C" {

uint64_t zlenblank(const char *text, uint64_t length) {
  if (text == nullptr) return 0;
  // For "ab" followed by ten blanks, n goes from 12 to 4 in one block step, and the byte loop then
  // takes it to 2.
  uint64_t n = length;
  while (n >= 8 && load8(text + n - 8) == blanks8) n -= 8;
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

int64_t zcmpblank(const char *a, uint64_t lena, const char *b, uint64_t lenb) {
  const auto *ua = reinterpret_cast<const uint8_t *>(a);
  const auto *ub = reinterpret_cast<const uint8_t *>(b);
  const uint64_t common = std::min(lena, lenb);
  uint64_t i = 0;
  while (common - i >= 8) {
    const uint64_t x = load8(ua + i) ^ load8(ub + i);
    if (x != 0) {
      i += znum::first_byte_set(x);
      // The bytes compare as unsigned, so 0xE9 sorts above 'z'.
      return position(i, ua[i] < ub[i]);
    }
    i += 8;
  }
  for (; i < common; ++i) {
    if (ua[i] != ub[i]) return position(i, ua[i] < ub[i]);
  }
  if (lena == lenb) return 0;
  // The shorter text reads as blanks beyond its end: the longer one decides at its first
  // non-blank, which sorts below a blank only when it is a control byte.
  if (lena > lenb) {
    i = skip_blanks(a, common, lena);
    return i == lena ? 0 : position(i, ua[i] < 0x20);
  }
  i = skip_blanks(b, common, lenb);
  // The sign is mirrored, as the byte belongs to b: "ab" against "abc" gives -3, against "ab" and
  // a tab 3, and against "ab" and blanks 0.
  return i == lenb ? 0 : position(i, ub[i] >= 0x20);
}

int32_t zcollcmp(const char *a, int32_t lena, const char *b, int32_t lenb, void *options) {
  const qvencoding *enc = qrn_kernel != nullptr ? qrn_kernel->encoding : nullptr;
  // An encoding that asks for its own comparison leaves the whole result to qvnlscmp; otherwise,
  // or without a kernel, the table below decides.
  if (enc != nullptr && enc->natcmp != 0) return qvnlscmp(a, lena, b, lenb, options);

  const uint8_t *up = qrn_host->upcase;
  const auto *ua = reinterpret_cast<const uint8_t *>(a);
  const auto *ub = reinterpret_cast<const uint8_t *>(b);
  // Negative lengths count as empty texts.
  const int32_t common = std::max(0, std::min(lena, lenb));
  for (int32_t i = 0; i < common; ++i) {
    const uint8_t ca = up[ua[i]];
    const uint8_t cb = up[ub[i]];
    if (ca != cb) return ca < cb ? -(i + 1) : i + 1;
  }
  for (int32_t i = common; i < lena; ++i) {
    const uint8_t ca = up[ua[i]];
    if (ca != ' ') return ca < 0x20 ? -(i + 1) : i + 1;
  }
  for (int32_t i = common; i < lenb; ++i) {
    const uint8_t cb = up[ub[i]];
    if (cb != ' ') return cb < 0x20 ? i + 1 : -(i + 1);
  }
  return 0;
}

void zjustify(char *field, int32_t width, char mode, int32_t *trimmed, int32_t *offset) {
  // Left-justifying a value that starts in its first byte moves nothing, and nothing else was
  // asked: the common case of every level lookup.
  if ((mode == 'L' || mode == 'l') && trimmed == nullptr && offset == nullptr && width > 0 && field[0] != ' ') return;
  int32_t lead = 0;
  while (lead < width && field[lead] == ' ') ++lead;
  // A field of blanks only, or of no width, is left as it is and reported with length 0 at offset
  // 0.
  if (lead >= width) {
    if (trimmed != nullptr) *trimmed = 0;
    if (offset != nullptr) *offset = 0;
    return;
  }
  const auto len = static_cast<int32_t>(zlenblank(field + lead, static_cast<uint64_t>(width - lead)));

  int32_t shift = 0;
  switch (mode) {
    case 'L':
    case 'l': shift = -lead; break;
    case 'R':
    // lead + shift is the new start of the text, here width - len, so the text ends with the
    // field.
    case 'r': shift = width - lead - len; break;
    case 'C':
    // An odd blank goes to the right: width 8 and len 3 with no lead give 8 - (8 + 3 + 1) / 2 = 2,
    // so two blanks stand before the text and three after.
    case 'c': shift = width - lead - (width + len + 1) / 2; break;
    // Any other mode moves nothing and only reports length and offset.
    default: break;
  }
  if (shift != 0) {
    // Old and new places can overlap, hence memmove; the fill must come after it or it would wipe
    // text not yet moved.
    std::memmove(field + lead + shift, field + lead, static_cast<size_t>(len));
    if (shift > 0) {
      // Only the bytes the text has left need blanks: "ab" in width 6 moves right by 4, and bytes
      // 0 to 3 are filled.
      std::memset(field + lead, ' ', static_cast<size_t>(shift));
    } else {
      std::memset(field + lead + shift + len, ' ', static_cast<size_t>(-shift));
    }
  }
  if (trimmed != nullptr) *trimmed = len;
  if (offset != nullptr) *offset = lead + shift;
}

int32_t zfixcpy(const char *source, int64_t srclen, char *field, int32_t width) {
  const bool terminated = width < 0;
  // A negative width asks for a terminated text: -9 gives capacity 8, and the field must have 9
  // bytes for the zero.
  const int32_t capacity = terminated ? ~width : width;
  if (source == nullptr) {
    if (terminated) {
      field[0] = '\0';
    } else {
      std::memset(field, ' ', static_cast<size_t>(capacity));
    }
    return 0;
  }
  // A negative source length copies nothing and a longer one is cut to the capacity; the result is
  // the number of bytes copied.
  const auto n = static_cast<int32_t>(std::clamp<int64_t>(srclen, 0, capacity));
  std::memmove(field, source, static_cast<size_t>(n));
  if (terminated) {
    field[n] = '\0';
  } else {
    std::memset(field + n, ' ', static_cast<size_t>(capacity - n));
  }
  return n;
}

int64_t zsubstr(const char *text, int64_t length, const char *pattern, int64_t patlen) {
  if (patlen < 0) patlen = pattern != nullptr ? static_cast<int64_t>(std::strlen(pattern)) : 0;
  // An empty pattern is found at 0 even in a null or empty text, so this test must precede the
  // next.
  if (patlen == 0) return 0;
  if (text == nullptr || length <= 0 || patlen > length) return -1;
  const char first = pattern[0];
  const auto rest = static_cast<size_t>(patlen - 1);
  for (int64_t i = 0; i <= length - patlen;) {
    // The window covers only starts where the whole pattern still fits: for length 10 and patlen 3
    // it is 8 bytes at i = 0. This also keeps the memcmp below inside the text.
    const void *hit = std::memchr(text + i, first, static_cast<size_t>(length - patlen - i + 1));
    if (hit == nullptr) return -1;
    i = static_cast<const char *>(hit) - text;
    if (std::memcmp(text + i + 1, pattern + 1, rest) == 0) return i;
    ++i;
  }
  return -1;
}

int64_t zfindchar(const char *text, int64_t length, int32_t value) {
  if (text == nullptr || length <= 0) return -1;
  // Only the low byte of value counts: 0x141 finds 0x41.
  const void *hit = std::memchr(text, static_cast<uint8_t>(value), static_cast<size_t>(length));
  return hit == nullptr ? -1 : static_cast<const char *>(hit) - text;
}

int64_t zverify(const char *text, uint64_t length, const char *set, uint64_t setlen) {
  if (text == nullptr || length == 0) return -1;
  bool in_set[256] = {};
  // A table of all byte values makes one pass over the text enough, whatever the set's size; with
  // an empty set the first byte already fails.
  for (uint64_t i = 0; i < setlen; ++i) in_set[static_cast<uint8_t>(set[i])] = true;
  for (uint64_t i = 0; i < length; ++i) {
    if (!in_set[static_cast<uint8_t>(text[i])]) return static_cast<int64_t>(i);
  }
  return -1;
}

int32_t zallsame(uint8_t value, const void *data, int64_t count) {
  // No bytes count as all the same; the test also keeps a negative count from becoming a huge
  // unsigned one.
  return count <= 0 ? 1 : zallbyte(value, data, static_cast<uint64_t>(count));
}

uint32_t zitoa(int32_t value, char *field, int32_t width) {
  // Without any width the field is not touched, not even with asterisks.
  if (width < 1) return zitoa_overflow;
  // The magnitude as unsigned, so the smallest int32 has one too.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Ten digits are enough for the largest magnitude, 2147483648; the sign is written straight to
  // the field.
  char digits[10];
  int32_t ndigits = 0;
  do {
    digits[ndigits++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const int32_t needed = ndigits + (value < 0 ? 1 : 0);
  // -42 needs 3 places: width 3 holds it, width 2 becomes "**".
  if (needed > width) {
    std::memset(field, '*', static_cast<size_t>(width));
    return zitoa_overflow;
  }
  char *p = field + width;
  // The digits were produced lowest first, so writing them backwards from the field's end puts
  // them in reading order; the bytes before p are then blanked.
  for (int32_t k = 0; k < ndigits; ++k) *--p = digits[k];
  if (value < 0) *--p = '-';
  std::memset(field, ' ', static_cast<size_t>(p - field));
  return 0;
}

}  // extern "C"
