// The shortest decimal digits that read back as a double (those std::to_chars shows), found
// first by a quick test for values of up to nine decimals, the kind data sets hold.
#pragma once

namespace zuv {

// d0.d1d2... times 10^exponent of a finite nonzero magnitude.
struct ShortestDigits {
  char digits[17];  // '0' to '9', the first and the last not 0
  int count = 0;
  int exponent = 0;
};

// For a magnitude (> 0, finite).
ShortestDigits shortest_digits(double magnitude);

// The same digits when the quick test tells them; false otherwise.
bool short_decimal_digits(double magnitude, ShortestDigits &out);

}  // namespace zuv
