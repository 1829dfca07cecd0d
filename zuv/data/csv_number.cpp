#include "zuv/data/csv_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/missing.h"
#include "zuv/data/shortest_digits.h"

namespace zuv {
namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void put_pair(char *at, uint32_t v) { std::memcpy(at, kDigitPairs + 2 * v, 2); }

// The digits of v written backwards from end, eight at a time in 32-bit steps; the first.
char *digits_ending_at(char *end, uint64_t v) {
  while (v >= 100000000) {
    const auto eight = static_cast<uint32_t>(v % 100000000);
    v /= 100000000;
    const uint32_t high = eight / 10000, low = eight % 10000;
    end -= 8;
    put_pair(end, high / 100);
    put_pair(end + 2, high % 100);
    put_pair(end + 4, low / 100);
    put_pair(end + 6, low % 100);
  }
  auto w = static_cast<uint32_t>(v);
  while (w >= 100) {
    end -= 2;
    put_pair(end, w % 100);
    w /= 100;
  }
  if (w >= 10) {
    end -= 2;
    put_pair(end, w);
  } else {
    *--end = static_cast<char>('0' + w);
  }
  return end;
}

// Up to 17 digits, moved in fixed-size pieces: the bytes past the count are written too, and
// later ones overwrite them.
void put_digits(char *to, const char *from, int count) {
  std::memcpy(to, from, 16);
  if (count > 16) to[16] = from[16];
}

// The digits as std::to_chars lays them out: plain (12.5, 0.00125, 1200) unless the exponent
// form (1.2e+07, 1e-07) is shorter.
char *laid_out(char *out, double magnitude, const ShortestDecimal &d) {
  // The digits end a buffer long enough for the fixed-size moves that start at any of them.
  char buffer[64];
  const char *digits = digits_ending_at(buffer + 24, d.whole);
  const int n = static_cast<int>(buffer + 24 - digits);
  const int p = d.exponent + n - 1;  // the power of ten of the first digit
  const int plain = p >= n - 1 ? p + 1 : p >= 0 ? n + 1 : n + 1 - p;
  const int exponent_digits = std::abs(p) >= 100 ? 3 : 2;
  if (plain <= n + (n > 1 ? 1 : 0) + 2 + exponent_digits) {
    if (p < 0) {
      // At most three zeros after the point: four would make the exponent form shorter.
      std::memcpy(out, "0.000000", 8);
      put_digits(out + 1 - p, digits, n);
    } else if (p >= n - 1) {
      // A whole number, past 2^53 here: plain, to_chars gives its exact digits, as many.
      put_digits(out, digits_ending_at(buffer + 48, static_cast<uint64_t>(magnitude)), plain);
    } else {
      put_digits(out, digits, p + 1);
      out[p + 1] = '.';
      put_digits(out + p + 2, digits + p + 1, n - p - 1);
    }
    return out + plain;
  }
  *out++ = digits[0];
  if (n > 1) {
    *out++ = '.';
    put_digits(out, digits + 1, n - 1);
    out += n - 1;
  }
  *out++ = 'e';
  *out++ = p < 0 ? '-' : '+';
  const int power = std::abs(p);
  if (power >= 100) *out++ = static_cast<char>('0' + power / 100);
  put_pair(out, static_cast<uint32_t>(power % 100));
  return out + 2;
}

// A magnitude of nine decimals at most, from 10^-3 up, is plain (the exponent form is never
// shorter there): its whole digits, the point and its decimals without their trailing zeros,
// of which there is one at least, as a whole number went before.
char *plain_billionths(char *out, uint64_t billionths) {
  char buffer[40];
  const char *digits = digits_ending_at(buffer + 24, billionths / 1000000000);
  const int n = static_cast<int>(buffer + 24 - digits);
  put_digits(out, digits, n);
  out += n;
  *out++ = '.';
  auto decimals = static_cast<uint32_t>(billionths % 1000000000);
  *out = static_cast<char>('0' + decimals / 100000000);
  decimals %= 100000000;
  const uint32_t high = decimals / 10000, low = decimals % 10000;
  put_pair(out + 1, high / 100);
  put_pair(out + 3, high % 100);
  put_pair(out + 5, low / 100);
  put_pair(out + 7, low % 100);
  char *end = out + 9;
  while (end[-1] == '0') --end;
  return end;
}

}  // namespace

char *write_csv_number(char *out, double value) {
  if (is_missing(value)) {
    const char c = missing_symbol(value);
    *out++ = '.';
    if (c != '.') *out++ = c;
    return out;
  }
  // Whole numbers that a double holds exactly (ids, counts, years) in plain digits, never in the
  // exponent form that shortest digits would pick for 100000; the sign of a zero kept.
  constexpr double kLargestExactWhole = 9007199254740992.0;  // 2^53
  const double magnitude = std::fabs(value);
  if (std::signbit(value)) *out++ = '-';
  // Up to 2^53 the conversion to an integer is exact truncation (and quicker than trunc).
  if (magnitude <= kLargestExactWhole && static_cast<double>(static_cast<int64_t>(magnitude)) == magnitude) {
    char buffer[40];
    const char *digits = digits_ending_at(buffer + 24, static_cast<uint64_t>(magnitude));
    const int n = static_cast<int>(buffer + 24 - digits);
    put_digits(out, digits, n);
    return out + n;
  }
  uint64_t billionths;
  if (magnitude >= 1e-3 && nine_decimal_billionths(magnitude, billionths)) return plain_billionths(out, billionths);
  ShortestDecimal d;
  if (quick_shortest_digits(magnitude, d)) return laid_out(out, magnitude, d);
  return std::to_chars(out, out + kCsvNumberRoom - 1, magnitude).ptr;
}

void append_csv_number(std::string &out, double value) {
  char text[kCsvNumberRoom];
  out.append(text, write_csv_number(text, value));
}

}  // namespace zuv
