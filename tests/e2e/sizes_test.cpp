// Data sets whose sizes do not fit: the lengths a description declares multiply beyond what a
// row can hold. The step ends with the out-of-memory failure on the line of the data set's
// name, before anything that size is allocated.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_zuv.h"

namespace {

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(Sizes, DeclaredLengthsBeyondARowGiveTheOutOfMemoryFailureOnTheirLine) {
  struct Case {
    std::string what;
    int columns, length;
    std::string message;
  } cases[] = {
      // 70,000 x 32,768 bytes: past 2^31 in 32 bits.
      {"declared lengths", 70000, 32767, "an observation of its 70000 variables takes 2293760000 bytes, more than 2147483640"},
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

TEST(Sizes, ABarOfEffectsBeyondTheLimitIsRefusedBeforeAnyIsMade) {
  // 31 terms cross into 2^31 - 1 effects, the limit; with 40 they would pass it by far. The step
  // must end at once (a build of the crossings would not end in any test's time).
  std::string header = "t", row1 = "1", row2 = "0";
  for (int i = 1; i <= 40; ++i) {
    header += ",x" + std::to_string(i);
    row1 += "," + std::to_string(i);
    row2 += "," + std::to_string(i + 1);
  }
  for (int terms : {31, 40}) {
    SCOPED_TRACE(terms);
    std::string bars;
    for (int i = 1; i <= terms; ++i) bars += (i > 1 ? "|x" : "x") + std::to_string(i);
    auto run = zuv::test::run_zuv("libname study 'data';\nproc quarnel data=study.bar; class t;\n  psmodel t = " + bars + ";\n",
                                  {}, {{"data/bar.csv", header + "\n" + row1 + "\n" + row2 + "\n"}});
    EXPECT_EQ(2, run.exit_status) << run.log;
    EXPECT_TRUE(has(run.log, "ERROR: Line 3, column ")) << run.log;
    EXPECT_TRUE(has(run.log, ": The number of effects has reached the limit of 2147483647.")) << run.log;
    ASSERT_TRUE(run.record.is_object());
    EXPECT_EQ(1012, run.record["steps"][0]["failure"]);
  }
}

}  // namespace
