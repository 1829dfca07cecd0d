// Numbers read from data files: the exact short path gives what from_chars gives, bit for
// bit, and leaves every text it cannot read exactly to from_chars.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>

#include "zuv/data/number_text.h"

namespace {

uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

// The reading from_chars gives, when it reads the whole text as a finite number.
bool from_chars_whole(const std::string &t, double *v) {
  const auto r = std::from_chars(t.data(), t.data() + t.size(), *v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

void expect_same(const std::string &t) {
  double fast = 0, slow = 0;
  if (!zuv::exact_decimal(t, &fast)) return;  // left to from_chars
  ASSERT_TRUE(from_chars_whole(t, &slow)) << "'" << t << "' read, but from_chars refuses it";
  EXPECT_EQ(bits(fast), bits(slow)) << "'" << t << "'";
}

TEST(ExactDecimal, EqualsFromCharsOnTheFormsOfDataFiles) {
  const char *taken[] = {"0", "-0", "0.0", "-0.000", "1", "-1", "12.5", "0.1", "0.3", "-2250",
                         ".5", "-.5", "5.", "1e5", "1E-5", "2.5e+3", "1234567890123456",
                         "9007199254740992", "0.000001", "1e22", "1e-22", "-0e7", "00012.0400"};
  for (const char *t : taken) {
    double v = 0;
    EXPECT_TRUE(zuv::exact_decimal(t, &v)) << t;
    expect_same(t);
  }
  // Too many digits, too far a power, no digit at all, or more than a number: not taken.
  const char *left[] = {"9007199254740993", "123456789012345678", "12345678901234567890", "1e23", "1e-23", "-", ".",
                        "1e", "1e+", "1.2.3", "1,5", "1e5x", "0x10", "inf", "nan", "1e00001",
                        "", "+1", " 1"};
  for (const char *t : left) {
    double v = 7;
    EXPECT_FALSE(zuv::exact_decimal(t, &v)) << t;
    EXPECT_EQ(7.0, v) << t;
  }
}

TEST(ExactDecimal, EqualsFromCharsOnRandomDecimals) {
  std::mt19937_64 rng(15);
  std::uniform_int_distribution<int> ndigits(1, 18), point(0, 19), expo(-30, 30), coin(0, 3);
  int taken = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string t = coin(rng) == 0 ? "-" : "";
    const int n = ndigits(rng), at = point(rng);
    for (int k = 0; k < n; ++k) {
      if (k == at) t += '.';
      t += static_cast<char>('0' + rng() % 10);
    }
    if (coin(rng) == 1) t += "e" + std::to_string(expo(rng));
    double v;
    taken += zuv::exact_decimal(t, &v);
    expect_same(t);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(taken, 100000);  // the short path is the usual one
}

}  // namespace
