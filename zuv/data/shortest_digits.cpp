#include "zuv/data/shortest_digits.h"

#include <bit>
#include <charconv>
#include <cstdint>

namespace zuv {
namespace {

using Wide = __int128;

constexpr int kPlaces = 9;
constexpr double kNinePlaces = 1e9;

// Below 2^-22 the terms of the test below outgrow 128 bits; from 10^6 on, a double's spacing
// times 10^9 is no longer below 1/2, and two texts of nine decimals could read back as it.
constexpr double kLeastQuick = 0x1p-22;
constexpr double kMostQuick = 1e6;

void digits_of(uint64_t whole, int places, ShortestDigits &out) {
  char text[24];
  const int length = static_cast<int>(std::to_chars(text, text + sizeof text, whole).ptr - text);
  int count = length;
  while (text[count - 1] == '0') --count;
  for (int i = 0; i < count; ++i) out.digits[i] = text[i];
  out.count = count;
  out.exponent = length - 1 - places;
}

}  // namespace

// The nearest text of nine decimals, m / 10^9, is the shortest when it reads back as the
// value: one with fewer decimals would be m with trailing zeros, as no other text of nine
// decimals reads back as it. It reads back when it lies in the value's rounding interval,
// bounds included for an even mantissa; scaled by 10^9 * 2^(55 - e) every term is whole:
// m * 2^(55 - e) against mantissa * 4 * 10^9, half the spacing above being 2 * 10^9.
bool short_decimal_digits(double magnitude, ShortestDigits &out) {
  if (!(magnitude >= kLeastQuick && magnitude < kMostQuick)) return false;
  const auto m = static_cast<uint64_t>(magnitude * kNinePlaces + 0.5);  // rounded: it is positive
  // magnitude = mantissa * 2^(e - 53), with e as frexp gives it; normal here.
  const auto bits = std::bit_cast<uint64_t>(magnitude);
  const auto mantissa = static_cast<int64_t>((bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52));
  const int e = static_cast<int>(bits >> 52) - 1022;
  const Wide difference = (static_cast<Wide>(m) << (55 - e)) - static_cast<Wide>(mantissa) * 4000000000;
  const Wide above = 2000000000;
  const Wide below = mantissa == (int64_t{1} << 52) ? above / 2 : above;  // a power of two: the gap below is half
  const bool bounds = mantissa % 2 == 0;
  if (bounds ? (difference > above || difference < -below) : (difference >= above || difference <= -below)) return false;
  digits_of(m, kPlaces, out);
  return true;
}

ShortestDigits shortest_digits(double magnitude) {
  ShortestDigits s;
  if (short_decimal_digits(magnitude, s)) return s;
  char text[32];
  const char *end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
  const char *p = text;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') s.digits[s.count++] = *p;
  }
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, s.exponent);
  return s;
}

}  // namespace zuv
