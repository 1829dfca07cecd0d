#include "zuv/data/number_fit_quick.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "zuv/data/shortest_digits.h"

namespace zuv {
namespace {

// Longer widths and decimals are rare; the printed rules take them.
constexpr int32_t kMostWidth = 40;
constexpr int32_t kMostDecimals = 40;
constexpr int kMostIntegerDigits = 60;
constexpr int kTextRoom = 128;  // sign, integer digits, point and decimals at the limits above

// The longest mantissa fraction the exponent form tries, as the printed rules do.
constexpr int32_t kMostMantissaDecimals = 16;

constexpr double kLog10Of2 = 0.30102999566398120;
// Below log10(0.9), with room for the rounding of the sum it is compared with.
constexpr double kLog10OfNineTenths = -0.0458;

constexpr uint64_t kPowersOf5[] = {1ull,
                                   5ull,
                                   25ull,
                                   125ull,
                                   625ull,
                                   3125ull,
                                   15625ull,
                                   78125ull,
                                   390625ull,
                                   1953125ull,
                                   9765625ull,
                                   48828125ull,
                                   244140625ull,
                                   1220703125ull,
                                   6103515625ull,
                                   30517578125ull,
                                   152587890625ull,
                                   762939453125ull,
                                   3814697265625ull,
                                   19073486328125ull,
                                   95367431640625ull,
                                   476837158203125ull,
                                   2384185791015625ull,
                                   11920928955078125ull,
                                   59604644775390625ull,
                                   298023223876953125ull,
                                   1490116119384765625ull,
                                   7450580596923828125ull};
constexpr int kMostPowerOf5 = static_cast<int>(std::size(kPowersOf5)) - 1;

// A double as its shortest round-trip digits d0.d1d2... times 10^exponent, and how the exact
// value lies against them.
struct Shortest : ShortestDigits {
  bool negative = false;
  int ulp_exponent = 0;  // the double's spacing above it is 2^ulp_exponent
  // The sign of |value| - digits when known (the digits' powers of ten within reach).
  std::optional<int> against_digits;
  bool exact() const { return against_digits == 0; }
};

using Wide = unsigned __int128;

int bit_length(Wide x) {
  const auto high = static_cast<uint64_t>(x >> 64);
  return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<uint64_t>(x));
}

// The sign of a * 2^twos - b.
int compare_scaled(Wide a, int twos, Wide b) {
  if (twos >= 0) {
    if (bit_length(a) + twos > 127) return 1;  // b has fewer than 127 bits
    a <<= twos;
  } else {
    if (bit_length(b) - twos > 127) return -1;  // and a fewer than 127
    b <<= -twos;
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

// |value| = mantissa * 2^binary_exponent against the digits D times 10^q, as whole numbers:
// mantissa * 2^(binary_exponent - q) against D * 5^q, or mantissa * 5^-q * 2^(binary_exponent - q)
// against D when q < 0.
std::optional<int> against_digits(uint64_t mantissa, int binary_exponent, const Shortest &s) {
  uint64_t digits = 0;
  for (int i = 0; i < s.count; ++i) digits = digits * 10 + static_cast<uint64_t>(s.digits[i] - '0');
  const int q = s.exponent - (s.count - 1);
  if (q > kMostPowerOf5 || -q > kMostPowerOf5) return std::nullopt;
  if (q >= 0) return compare_scaled(mantissa, binary_exponent - q, static_cast<Wide>(digits) * kPowersOf5[q]);
  return compare_scaled(static_cast<Wide>(mantissa) * kPowersOf5[-q], binary_exponent - q, digits);
}

Shortest shortest_of(double value) {
  Shortest s;
  s.negative = std::signbit(value);
  const double magnitude = std::fabs(value);
  static_cast<ShortestDigits &>(s) = shortest_digits(magnitude);
  // magnitude = mantissa * 2^binary_exponent: the stored bits, subnormals included.
  const auto bits = std::bit_cast<uint64_t>(magnitude);
  const auto biased = static_cast<int>(bits >> 52);
  const uint64_t fraction_bits = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t mantissa = biased == 0 ? fraction_bits : fraction_bits | (uint64_t{1} << 52);
  const int binary_exponent = biased == 0 ? -1074 : biased - 1075;
  s.ulp_exponent = binary_exponent;
  s.against_digits = against_digits(mantissa, binary_exponent, s);
  return s;
}

// A rounded value: digits d0.d1... times 10^exponent, no trailing zeros; no digits for zero.
struct Rounded {
  char digits[17];
  int count = 0;
  int exponent = 0;
};

// The exact value rounded at the place of 10^-places, halfway away from zero; false when the
// shortest digits cannot tell. Rounding them gives the exact value's rounding unless a halfway
// point lies between the two, and such a point would be a text as short and as near as theirs,
// which the shortest digits are not, save when they are that point (a last digit 5 at the
// place after): then the side the exact value lies on tells. Past their last digit, the exact
// value rounds to them when it lies less than half a unit of that place away, as within half
// its spacing it does when the spacing is less.
bool round_at(const Shortest &s, int places, Rounded &out) {
  const int kept = s.exponent + 1 + places;
  if (kept >= s.count) {
    if (!s.exact() && !(s.ulp_exponent * kLog10Of2 + places < kLog10OfNineTenths)) return false;
    std::memcpy(out.digits, s.digits, static_cast<size_t>(s.count));
    out.count = s.count;
    out.exponent = s.exponent;
    return true;
  }
  bool away = false;
  if (kept >= 0) {
    const char next = s.digits[kept];
    if (next == '5' && kept + 1 == s.count) {
      if (!s.against_digits) return false;
      away = *s.against_digits >= 0;  // exactly halfway goes away from zero too
    } else {
      away = next >= '5';
    }
  }
  if (kept <= 0) {
    out.count = away ? 1 : 0;
    out.digits[0] = '1';
    out.exponent = away ? -places : 0;
    return true;
  }
  std::memcpy(out.digits, s.digits, static_cast<size_t>(kept));
  out.exponent = s.exponent;
  int last = kept - 1;
  if (away) {
    while (last >= 0 && out.digits[last] == '9') --last;
    if (last < 0) {
      out.digits[0] = '1';
      out.count = 1;
      ++out.exponent;
      return true;
    }
    ++out.digits[last];
  } else {
    while (out.digits[last] == '0') --last;  // the first digit is not 0
  }
  out.count = last + 1;
  return true;
}

// [-]integer[.fraction] with `decimals` places, or without the fraction's trailing zeros;
// zero carries no sign. Returns the length written.
int fixed_text(const Rounded &r, bool negative, int decimals, bool trimmed, char *out) {
  char *p = out;
  if (negative && r.count > 0) *p++ = '-';
  if (r.count == 0 || r.exponent < 0) {
    *p++ = '0';
  } else {
    for (int i = 0; i <= r.exponent; ++i) *p++ = i < r.count ? r.digits[i] : '0';
  }
  int shown = decimals;
  if (trimmed) {
    const int last_place = r.exponent - r.count + 1;
    shown = r.count == 0 || last_place >= 0 ? 0 : -last_place;
  }
  if (shown > 0) {
    *p++ = '.';
    for (int j = 1; j <= shown; ++j) {
      const int i = r.exponent + j;
      *p++ = i >= 0 && i < r.count ? r.digits[i] : '0';
    }
  }
  return static_cast<int>(p - out);
}

// -1.2346E8: no plus sign, no leading zeros in the exponent.
int exponent_text(const Rounded &r, bool negative, char *out) {
  char *p = out;
  if (negative) *p++ = '-';
  *p++ = r.digits[0];
  if (r.count > 1) {
    *p++ = '.';
    std::memcpy(p, r.digits + 1, static_cast<size_t>(r.count - 1));
    p += r.count - 1;
  }
  *p++ = 'E';
  p = std::to_chars(p, out + kTextRoom, r.exponent).ptr;
  return static_cast<int>(p - out);
}

int significant_digits(const char *text, int size) {
  int n = 0;
  bool leading = true;
  for (int i = 0; i < size && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') continue;
    if (c != '0') leading = false;
    if (!leading) ++n;
  }
  return n;
}

// Plain notation as printed_best_fit makes it; size 0 when it does not fit. False when
// undecided.
bool plain_form(const Shortest &s, double value, int32_t width, char *out, int &size) {
  size = 0;
  const int sign = s.negative ? 1 : 0;
  int decimals = width - sign - 2;  // "0." before the fraction
  if (std::fabs(value) >= 1) {
    if (s.exponent > width - sign) return true;  // at least that many integer digits
    Rounded whole;
    if (!round_at(s, 0, whole)) return false;
    const int integer_digits = whole.exponent + 1;
    if (integer_digits + sign > width) return true;
    decimals = width - sign - integer_digits - 1;
  }
  for (decimals = std::max(decimals, 0);; --decimals) {
    Rounded r;
    if (!round_at(s, decimals, r)) return false;
    const int n = fixed_text(r, s.negative, decimals, true, out);
    if (n <= width) {
      size = n;
      return true;
    }
    if (decimals == 0) return true;
  }
}

// The exponent form as printed_best_fit makes it; size 0 when no mantissa fits. False when
// undecided.
bool exponent_form(const Shortest &s, int32_t width, char *out, int &size) {
  size = 0;
  int lead = s.exponent;                     // the decimal exponent of the exact value
  if (s.count == 1 && s.digits[0] == '1') {  // a power of ten: the value may lie just below it
    if (!s.against_digits) return false;
    if (*s.against_digits < 0) --lead;
  }
  for (int32_t decimals = std::min(width, kMostMantissaDecimals); decimals >= 0; --decimals) {
    Rounded r;
    if (!round_at(s, decimals - lead, r)) return false;
    const int n = exponent_text(r, s.negative, out);
    if (n <= width) {
      size = n;
      return true;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> quick_best_fit(double value, int32_t width) {
  if (!std::isfinite(value) || value == 0 || width < 1 || width > kMostWidth) return std::nullopt;
  const Shortest s = shortest_of(value);
  char plain[kTextRoom], exponent[kTextRoom];
  int plain_size, exponent_size;
  if (!plain_form(s, value, width, plain, plain_size) || !exponent_form(s, width, exponent, exponent_size)) {
    return std::nullopt;
  }
  if (plain_size > 0 &&
      (exponent_size == 0 || significant_digits(plain, plain_size) >= significant_digits(exponent, exponent_size))) {
    return std::string(plain, static_cast<size_t>(plain_size));
  }
  if (exponent_size > 0) return std::string(exponent, static_cast<size_t>(exponent_size));
  return std::string(static_cast<size_t>(width), '*');
}

std::optional<std::string> quick_fixed_decimals(double value, int32_t decimals) {
  if (!std::isfinite(value) || decimals < 0 || decimals > kMostDecimals) return std::nullopt;
  if (value == 0) {  // printf shows -0.0 with its sign; the rule drops it
    char text[kTextRoom];
    return std::string(text, static_cast<size_t>(fixed_text(Rounded{}, false, decimals, false, text)));
  }
  const Shortest s = shortest_of(value);
  if (s.exponent > kMostIntegerDigits) return std::nullopt;
  Rounded r;
  if (!round_at(s, decimals, r)) return std::nullopt;
  char text[kTextRoom];
  return std::string(text, static_cast<size_t>(fixed_text(r, s.negative, decimals, false, text)));
}

}  // namespace zuv
