// Data sets whose sizes do not fit: the lengths a description declares multiply beyond what a
// row can hold. The step ends with the out-of-memory failure on the line of the data set's
// name, before anything that size is allocated.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_zuv.h"
#include "tests/support/text_files.h"

namespace sizes_test {

namespace {

using zuv::test::has;

TEST(Sizes, DeclaredLengthsBeyondARowGiveTheOutOfMemoryFailureOnTheirLine) {
  struct Case {
    std::string what;
    int columns, length;
    std::string message;
  } cases[] = {
      // 70,000 x 32,768 bytes: past 2^31 in 32 bits.
      {"declared lengths", 70000, 32767,
       "an observation of its 70000 variables takes 2293760000 bytes, more than 2147483640"},
      // 65,537 x 32,768 bytes: 2^31 + 2^15, just past the limit.
      {"just past", 65537, 32767, "takes 2147516416 bytes"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string header, row, json = "{\"variables\": {";
    for (int i = 1; i <= c.columns; ++i) {
      const std::string name = "c" + std::to_string(i);
      header += (i > 1 ? "," : "") + name;
      row += (i > 1 ? ",a" : "a");
      json += (i > 1 ? ", \"" : "\"") + name + "\": {\"type\": \"char\", \"length\": " + std::to_string(c.length) + "}";
    }
    json += "}}";
    auto run = zuv::test::run_zuv("libname study 'data';\nproc quarnel data=study.big;\n  class c1; psmodel c1 = c2;\n",
                                  {}, {{"data/big.csv", header + "\n" + row + "\n"}, {"data/big.json", json}});
    EXPECT_EQ(2, run.exit_status) << run.log;
    EXPECT_TRUE(has(run.log, "ERROR: Line 2, column 19: data set STUDY.BIG cannot be held in memory: ")) << run.log;
    EXPECT_TRUE(has(run.log, c.message)) << run.log;
    ASSERT_TRUE(run.record.is_object());
    const auto &step = run.record["steps"][0];
    EXPECT_EQ(1016, step["failure"]);
    EXPECT_FALSE(has(run.log, "internal error")) << run.log;
    bool located = false;
    for (const auto &m : step["messages"]) located = located || (m["number"] == "dsnomem" && m["line"] == 2);
    EXPECT_TRUE(located) << step["messages"].dump(2);
  }
}

}  // namespace

namespace {

TEST(Sizes, AModelOfMoreEffectsThanTheLimitIsRefusedAtOnceWithItsCount) {
  // x1|x2|...|x16 makes 65,535 effects, which the fit would take hours over; with 31 or 40
  // terms the crossings could not even be made in any test's time. The step must end at once,
  // saying how many effects the bar makes and how many a statement may have.
  std::string header = "t", row1 = "1", row2 = "0";
  for (int i = 1; i <= 10001; ++i) {
    header += ",x" + std::to_string(i);
    row1 += "," + std::to_string(i % 7);
    row2 += "," + std::to_string(i % 5);
  }
  const std::string data = header + "\n" + row1 + "\n" + row2 + "\n" + row2 + "\n" + row1 + "\n";
  auto bar = [](int terms) {
    std::string bars;
    for (int i = 1; i <= terms; ++i) bars += (i > 1 ? "|x" : "x") + std::to_string(i);
    return bars;
  };
  struct Case {
    std::string effects, message;
  } cases[] = {
      {bar(16), "A bar of 16 terms makes 65535 effects, more than the 10000 effects a statement may have."},
      {bar(31), "A bar of 31 terms makes 2147483647 effects, more than the 10000 effects a statement may have."},
      {bar(40), "A bar of 40 terms makes 1099511627775 effects, more than the 10000 effects a statement may have."},
      {bar(14) + "@2", ""},  // 14 + 91 effects: within the limit, the model is fitted
      {"x1-x10001", "The statement has more than 10000 effects, the most it may have."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.effects.substr(0, 40));
    auto run = zuv::test::run_zuv(
        "libname study 'data';\nproc quarnel data=study.bar; class t;\n  psmodel t = " + c.effects + ";\n",
        {"--no-graphics"}, {{"data/bar.csv", data}});
    ASSERT_TRUE(run.record.is_object()) << run.log;
    if (c.message.empty()) {
      EXPECT_FALSE(has(run.log, "effects, ")) << run.log;
      EXPECT_NE(1012, run.record["steps"][0]["failure"]) << run.log;
      continue;
    }
    EXPECT_EQ(2, run.exit_status) << run.log;
    EXPECT_TRUE(has(run.log, "ERROR: Line 3, column ")) << run.log;
    EXPECT_TRUE(has(run.log, ": " + c.message)) << run.log;
    EXPECT_EQ(1012, run.record["steps"][0]["failure"]);
  }
}

}  // namespace

}  // namespace sizes_test
