// The shortest decimal digits that read back as a double (those std::to_chars shows), found
// first by quick exact tests for the magnitudes data sets and results mostly hold: values of up
// to nine decimals below 2^23, and any value from 2^-17 (about 7.6e-6) to below 2^56.
#pragma once

#include <cstdint>

namespace zuv {

// d0.d1d2... times 10^exponent of a finite nonzero magnitude.
struct ShortestDigits {
  char digits[17];  // '0' to '9', the first and the last not 0
  int count = 0;
  int exponent = 0;
};

// The same digits as one whole number: the magnitude reads back from whole * 10^exponent.
struct ShortestDecimal {
  uint64_t whole = 0;  // no trailing zeros
  int exponent = 0;    // of the last digit
};

// A magnitude of up to nine decimals below 2^23, as data sets hold them (>= 0): its shortest
// text is the nearest number of billionths, m / 10^9, without the trailing zeros; false for
// any other.
bool nine_decimal_billionths(double magnitude, uint64_t &billionths);

// For a magnitude (> 0, finite).
ShortestDigits shortest_digits(double magnitude);

// The digits of a magnitude of up to nine decimals below 2^23, or from 2^-17 to below 2^56
// (> 0, finite); false for any other.
bool quick_shortest_digits(double magnitude, ShortestDecimal &out);

}  // namespace zuv
