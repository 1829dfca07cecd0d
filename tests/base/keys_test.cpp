// Record keys under zkeycmp, the NaN and missing-value tests, and the pool allocate call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/keys.h"
#include "base/pools.h"
#include "host/missing.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace {

// Copies the bytes, since a conversion from the integer would give a double of the same value and
// not of the same bits.
double from_bits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

double letter(char c) { return missing_value(missing_letter_code(c)); }
const double kC1 = missing_value(qvmiss_after_all);

// The head takes 12 bytes and the double is aligned to 8, so four bytes of padding put the key at
// 16, the offset the comparisons pass on.
struct Record {
  char head[12];
  double key;  // at offset 16
};
constexpr int32_t key_offset = 16;

// The third argument of zkeycmp picks the kind of key: -1 is a double, 0 in the integer test is a
// four-byte integer, and a positive value is the number of bytes to compare.
int32_t compare_doubles(double a, double b) {
  Record ra{}, rb{};
  ra.key = a;
  rb.key = b;
  return zkeycmp(&ra, &rb, -1, key_offset);
}

// One key with its place in the expected order. The sign of the difference between two groups is
// the result expected from comparing their values.
struct Ranked {
  std::string name;
  double value;
  int group;  // members of one group compare equal
};

// Ascending order of double keys: missing values by rank, then code 0xC1, then numbers.
std::vector<Ranked> ascending_keys() {
  std::vector<Ranked> keys = {
      {"code 0xFF", missing_value(0xFF), 0},
      {"code 0xD3", missing_value(0xD3), 1},
      {"_", missing_value(qvmiss_underscore), 2},
      {".", missing_value(qvmiss_dot), 3},
  };
  // The four keys above hold groups 0 to 3, so the letters take 4 to 29 and code 0xA4 takes 30.
  // The increment stands only on the last key of each group.
  int group = 4;
  for (char c = 'A'; c <= 'Z'; ++c) keys.push_back({std::string(".") + c, letter(c), group++});
  keys.push_back({"code 0xA4", missing_value(0xA4), group++});
  // Both infinities and the quiet NaN share group 31: they compare equal to each other and come
  // before every finite number, so even +inf is below -max.
  keys.push_back({"+inf", std::numeric_limits<double>::infinity(), group});
  keys.push_back({"-inf", -std::numeric_limits<double>::infinity(), group});
  keys.push_back({"nan", std::numeric_limits<double>::quiet_NaN(), group++});
  keys.push_back({"code 0xC1", kC1, group});
  // Built from raw bits with the lowest one set, it still has to equal the value made from code
  // 0xC1.
  keys.push_back({"code 0xC1 again", from_bits(0x7FF0C10000000001ull), group++});
  keys.push_back({"-max", -std::numeric_limits<double>::max(), group++});
  keys.push_back({"-1", -1.0, group++});
  // The two zeros differ in their sign bit but must compare equal, so a comparison of the bits
  // would not do.
  keys.push_back({"-0", -0.0, group});
  keys.push_back({"0", 0.0, group++});
  keys.push_back({"denormal", std::numeric_limits<double>::denorm_min(), group++});
  keys.push_back({"1", 1.0, group++});
  keys.push_back({"max", std::numeric_limits<double>::max(), group++});
  return keys;
}

// Runs each pair in both directions and each key against itself, so an order that is not symmetric
// or not transitive shows up as a wrong sign for some pair.
TEST(KeyCompare, DoubleKeysFollowTheMissingValueOrder) {
  const std::vector<Ranked> keys = ascending_keys();
  for (const Ranked &a : keys) {
    for (const Ranked &b : keys) {
      const int32_t expected = a.group < b.group ? -1 : (a.group > b.group ? 1 : 0);
      EXPECT_EQ(compare_doubles(a.value, b.value), expected) << a.name << " vs " << b.name;
    }
  }
}

TEST(KeyCompare, CodeC1IsAntisymmetric) {
  // After every missing value, before every number, equal to itself: a total order.
  for (const double other : {missing_value(qvmiss_underscore), missing_value(qvmiss_dot), letter('Z'), 5.0, -1e300}) {
    // Two results of 0 would pass this as well, which is why the exact signs are pinned below.
    EXPECT_EQ(compare_doubles(kC1, other), -compare_doubles(other, kC1));
  }
  EXPECT_EQ(compare_doubles(kC1, kC1), 0);
  EXPECT_EQ(compare_doubles(kC1, 5.0), -1);
  EXPECT_EQ(compare_doubles(5.0, kC1), 1);
}

TEST(KeyCompare, IntegerAndByteKeys) {
  struct IntRecord {
    // Five bytes of head and a key of plain chars leave no padding, so the integer starts at an
    // odd offset and cannot be read through an aligned pointer.
    char head[5];
    char key[4];  // an unaligned integer key at offset 5
  };
  const auto int_cmp = [](int32_t a, int32_t b) {
    IntRecord ra{}, rb{};
    std::memcpy(ra.key, &a, 4);
    std::memcpy(rb.key, &b, 4);
    return zkeycmp(&ra, &rb, 0, 5);
  };
  EXPECT_EQ(int_cmp(-1, 1), -1);
  EXPECT_EQ(int_cmp(7, 7), 0);
  // The difference of these two does not fit 32 bits, so a compare by subtraction could give the
  // wrong sign.
  EXPECT_EQ(int_cmp(INT32_MAX, INT32_MIN), 1);

  const char a[] = "xxABC\x80", b[] = "yyABD\x01";
  // Offset 2 skips "xx" and "yy", which would otherwise decide the result; the three bytes
  // compared are ABC and ABD.
  EXPECT_EQ(zkeycmp(a, b, 3, 2), -1);
  EXPECT_EQ(zkeycmp(b, a, 3, 2), 1);
  EXPECT_EQ(zkeycmp(a, a, 4, 2), 0);
  EXPECT_EQ(zkeycmp(a + 3, b + 3, 1, 2), 1);  // 0x80 above 0x01: bytes are unsigned
  EXPECT_EQ(zkeycmp(a, b, 2, 2), 0);
}

TEST(MissingTests, NanAndMissing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double ordinary[] = {0.0, -1.0, inf, -inf, 1e308};
  // An infinity has all exponent bits set like a NaN, but its fraction is zero, so a test of the
  // exponent alone would count it wrongly.
  EXPECT_EQ(zanynan(ordinary, 5), 0);
  EXPECT_EQ(zanymiss(ordinary, 5), 0);
  EXPECT_EQ(zanynan(ordinary, 0), 0);

  const double with_nan[] = {1.0, 2.0, nan};  // 0x7FF8...: a NaN but no missing value
  EXPECT_EQ(zanynan(with_nan, 3), 1);
  EXPECT_EQ(zanymiss(with_nan, 3), 0);
  // The NaN sits at index 2, so a count of 2 must stop short of it.
  EXPECT_EQ(zanynan(with_nan, 2), 0);

  const double with_missing[] = {1.0, missing_value(qvmiss_dot), 2.0};
  EXPECT_EQ(zanynan(with_missing, 3), 1);
  EXPECT_EQ(zanymiss(with_missing, 3), 1);
  EXPECT_EQ(zanymiss(with_missing, 1), 0);
  // Only the lowest fraction bit is set and the quiet bit is clear, so the test has to look at the
  // whole fraction.
  const double signalling[] = {from_bits(0x7FF0000000000001ull)};
  EXPECT_EQ(zanynan(signalling, 1), 1);
}

TEST(PoolCall, PassesEverythingThrough) {
  zuv::test::TestHost host;
  host.run([&] {
    zpool *pool = host.host().record()->task->pool;
    auto *block = static_cast<unsigned char *>(zpoolget(pool, 64, zpool_zero));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
    EXPECT_EQ(zpoolget(pool, -1, 0), nullptr);  // the pool's failure comes back as it is
  });
  // The refused size of -1 gives back null and does not fail the step.
  EXPECT_FALSE(host.last_step().failed());
}

}  // namespace
