#include "zuv/data/shortest_digits.h"

#include <bit>
#include <charconv>
#include <cstdint>

namespace zuv {
namespace {

using Wide = unsigned __int128;

constexpr uint64_t kPowersOf10[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

// x * 10^n for x < 2^55 and n <= 21, in at most 128 bits with one wide product.
Wide times_power_of_10(uint64_t x, int n) {
  return n < 20 ? Wide{x} * kPowersOf10[n] : Wide{x * kPowersOf10[n - 19]} * kPowersOf10[19];
}

// floor(q log10 2) and floor(q log10 2 + log10 3/4), exact for |q| < 1100 (checked one by one).
int floor_log10_pow2(int q) { return static_cast<int>((q * int64_t{661971961083}) >> 41); }
int floor_log10_three_quarters_pow2(int q) {
  return static_cast<int>((q * int64_t{661971961083} - int64_t{274743187321}) >> 41);
}

// Binary exponents q (the magnitude is c * 2^q, 2^52 <= c < 2^53) whose scaled interval is
// whole numbers of at most 128 bits: 4c * 10^-k < 2^55 * 10^21.
constexpr int kLeastExponent = -69;
constexpr int kMostExponent = 3;

// n / 10^places when that is whole, by the inverse of 5^places modulo 2^64: for a multiple of
// 5^places the product is the quotient, for any other number it is larger than the limit.
template <int places>
bool divide_by_power_of_10(uint64_t &n) {
  constexpr uint64_t kPowerOf5 = [] {
    uint64_t p = 1;
    for (int i = 0; i < places; ++i) p *= 5;
    return p;
  }();
  constexpr uint64_t kInverse = [] {
    uint64_t inverse = 1;
    for (int i = 0; i < places; ++i) inverse *= 0xCCCCCCCCCCCCCCCDull;  // 5 * this is 1 modulo 2^64
    return inverse;
  }();
  if ((n & ((uint64_t{1} << places) - 1)) != 0) return false;
  const uint64_t quotient = (n >> places) * kInverse;
  if (quotient > UINT64_MAX / kPowerOf5) return false;
  n = quotient;
  return true;
}

void drop_trailing_zeros(ShortestDecimal &d) {
  while (divide_by_power_of_10<8>(d.whole)) d.exponent += 8;
  if (divide_by_power_of_10<4>(d.whole)) d.exponent += 4;
  if (divide_by_power_of_10<2>(d.whole)) d.exponent += 2;
  if (divide_by_power_of_10<1>(d.whole)) d.exponent += 1;
}

bool nine_decimals(double magnitude, ShortestDecimal &out) {
  uint64_t billionths;
  if (!nine_decimal_billionths(magnitude, billionths)) return false;
  out.whole = billionths;
  out.exponent = -9;
  drop_trailing_zeros(out);
  return true;
}

}  // namespace

// By a test in floating point: the nearest text of nine decimals, m / 10^9, reads back as the
// magnitude when the correctly rounded quotient of the two exact doubles m and 10^9 is it. It
// is then the shortest text: the rounding interval, narrower than 10^-9 below 2^23, holds no
// other text of nine decimals, and a shorter text would be one of them.
bool nine_decimal_billionths(double magnitude, uint64_t &billionths) {
  constexpr double kNinePlaces = 1e9;
  if (!(magnitude < 0x1p23)) return false;
  const auto m = static_cast<uint64_t>(magnitude * kNinePlaces + 0.5);
  if (static_cast<double>(m) / kNinePlaces != magnitude) return false;
  billionths = m;
  return true;
}

// The shortest digits among the whole numbers of a rounding interval that is from 1 to 10 units
// wide: the value is s + rest / one units, its bounds lie below and above it (in 1/one of a
// unit, as rest does), and an odd mantissa does not round to its bounds. A multiple of 10 when
// the interval holds one (it holds at most one), else whichever of s and s + 1 lies in it, the
// nearer when both do and the even one at a tie, as to_chars chooses. Unit holds 10 * one.
template <class Unit>
uint64_t shortest_in_interval(uint64_t s, Unit rest, Unit one, Unit below, Unit above, bool open) {
  const auto within_below = [open, below](Unit distance) { return open ? distance < below : distance <= below; };
  const auto within_above = [open, above](Unit distance) { return open ? distance < above : distance <= above; };
  const uint64_t last = s % 10;
  const bool s10_in = within_below(rest + last * one), t10_in = within_above((10 - last) * one - rest);
  if (s10_in != t10_in) return s10_in ? s - last : s - last + 10;
  const bool s_in = within_below(rest), t_in = within_above(one - rest);
  if (s_in != t_in) return s_in ? s : s + 1;
  return 2 * rest < one || (2 * rest == one && s % 2 == 0) ? s : s + 1;
}

// The rounding interval of the magnitude c * 2^q, scaled by 10^-k so that it is from 1 to 10
// wide, holds the candidate whole numbers. In units of 2^-shift of the scaled interval it is
// exact in 128 bits: the value is 4c * 10^-k, and the bounds lie 2 * 10^-k on either side of it
// (only 10^-k below a power of two). From 2^-6 up, one unit is 2^60 or less and all but the
// value fit in 64 bits.
bool quick_shortest_digits(double magnitude, ShortestDecimal &out) {
  if (nine_decimals(magnitude, out)) return true;
  const auto bits = std::bit_cast<uint64_t>(magnitude);
  const int biased = static_cast<int>(bits >> 52);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const int q = biased - 1075;
  if (biased == 0 || q < kLeastExponent || q > kMostExponent) return false;
  const uint64_t c = fraction | (uint64_t{1} << 52);
  const bool regular = fraction != 0;  // else the gap below is half the gap above
  const int k = regular ? floor_log10_pow2(q) : floor_log10_three_quarters_pow2(q);
  Wide value = times_power_of_10(c << 2, -k), step = times_power_of_10(1, -k);
  int shift = 2 - q;
  if (shift < 0) {  // q is 3: one more binary place
    value <<= 1;
    step <<= 1;
    shift = 0;
  }
  const bool open = (c & 1) != 0;
  const auto s = static_cast<uint64_t>(value >> shift);
  if (shift <= 60) {
    const uint64_t one = uint64_t{1} << shift, rest = static_cast<uint64_t>(value) & (one - 1);
    const auto narrow = static_cast<uint64_t>(step);
    out.whole = shortest_in_interval<uint64_t>(s, rest, one, regular ? 2 * narrow : narrow, 2 * narrow, open);
  } else {
    const Wide one = Wide{1} << shift, rest = value & (one - 1);
    out.whole = shortest_in_interval<Wide>(s, rest, one, regular ? 2 * step : step, 2 * step, open);
  }
  out.exponent = k;
  drop_trailing_zeros(out);
  return true;
}

ShortestDigits shortest_digits(double magnitude) {
  ShortestDigits s;
  ShortestDecimal d;
  if (quick_shortest_digits(magnitude, d)) {
    char text[24];
    s.count = static_cast<int>(std::to_chars(text, text + sizeof text, d.whole).ptr - text);
    for (int i = 0; i < s.count; ++i) s.digits[i] = text[i];
    s.exponent = d.exponent + s.count - 1;
    return s;
  }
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
