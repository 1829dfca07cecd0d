// Number formats of output cells.
#include <gtest/gtest.h>

#include <limits>

#include "zuv/output/formats.h"

namespace {

using zuv::NumberFormat;

// One number, the format applied to it and the exact text expected.
struct FormatCase {
  double value;
  NumberFormat format;
  const char *text;
};

TEST(OutputFormats, EachFormatShowsNumbersWithinItsWidth) {
  // The values are code, width and decimals, with -1 where one is not given: fixed83 shows 0.5 as
  // "0.500".
  const NumberFormat best8{99, 8, -1}, int8{0, 8, -1}, id{6, 12, 5}, fixed83{-1, 8, 3}, none{};
  // The width wins over the decimals: 12345.678 with three decimals needs 9 characters, so at
  // width 8 it becomes "12345.68". When plain digits do not fit, as for 123456789, the exponent
  // form is used. Since 0.0625 is exact in binary, it is a true tie.
  const FormatCase cases[] = {
      {185, best8, "185"},
      {0.123456789, best8, "0.123457"},
      {1.0 / 3, best8, "0.333333"},
      {-0.5, best8, "-0.5"},
      {1234567.89, best8, "1234568"},
      {123456789, best8, "1.2346E8"},
      {0.00012345, best8, "1.234E-4"},  // more digits than 0.000123
      {0.000012346, best8, "1.235E-5"},
      {1e-7, best8, "1E-7"},
      {-1e-300, best8, "-1E-300"},
      {0, best8, "0"},
      {5, int8, "5"},
      {2.5, int8, "3"},
      {-0.4, int8, "0"},
      {-2.5, int8, "-3"},
      {123456789, int8, "1.2346E8"},
      {1042, id, "1042"},
      {3.14159265, id, "3.14159"},
      {0.5, id, "0.5"},
      {0.1234, fixed83, "0.123"},
      {0.0625, fixed83, "0.063"},  // exactly halfway: away from zero
      {-0.0625, fixed83, "-0.063"},
      {0.0624999, fixed83, "0.062"},
      {0.125, {-1, 8, 2}, "0.13"},
      {0.5, fixed83, "0.500"},
      {12345.678, fixed83, "12345.68"},
      {-0.0001, fixed83, "0.000"},
      {123456789012.0, fixed83, "1.235E11"},
      {0.1 + 0.2, none, "0.3"},
      {1e20, none, "1E20"},
      {-123456.789, none, "-123456.789"},
      {missing_value(qvmiss_dot), best8, "."},
      {missing_value(qvmiss_underscore), fixed83, ""},
      {missing_value(missing_letter_code('C')), none, "C"},
      {std::numeric_limits<double>::infinity(), none, "."},
  };
  for (const FormatCase &c : cases) {
    const std::string text = zuv::format_number(c.value, c.format);
    EXPECT_EQ(c.text, text) << c.value << " in code " << c.format.code << " width " << c.format.width;
    // A format without a positive width is held to 12 characters, which "-123456.789" meets with
    // 11.
    EXPECT_LE(text.size(), static_cast<size_t>(c.format.width > 0 ? c.format.width : 12));
  }
}

}  // namespace
