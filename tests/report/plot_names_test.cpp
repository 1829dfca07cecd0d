// Names as the dot plot lists them.
#include <gtest/gtest.h>

#include <cstring>

#include "report/plotnames.h"

namespace {

// The return value says whether a quote was turned within the twenty characters kept, so the fifth
// name, whose quote is the twentieth, gives true. Trailing blanks are dropped from the listed name
// and do not count as a turn.
TEST(PlotNames, CutToTwentyAndQuotesTurned) {
  struct Case {
    const char *name;
    const char *listed;
    bool turned;
  } cases[] = {
      {"age", "age", false},
      {"x'q", "x\"q", true},
      {"'a''b'", "\"a\"\"b\"", true},
      {"a_very_long_variable_name_of_30", "a_very_long_variable", false},
      {"abcdefghijklmnopqrs'tuvw", "abcdefghijklmnopqrs\"", true},
      {"abcdefghijklmnopqrst'", "abcdefghijklmnopqrst", false},  // the quote is past the cut
      {"trail   ", "trail", false},
  };
  for (const Case &c : cases) {
    std::string out;
    EXPECT_EQ(c.turned, qrn_plot::plot_name(c.name, static_cast<int32_t>(std::strlen(c.name)), &out)) << c.name;
    EXPECT_EQ(c.listed, out) << c.name;
  }
}

}  // namespace
