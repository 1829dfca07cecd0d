// The levels of one column's CLASS members as values: patterns for the orthogonalised and
// polynomial codes, unformatted numbers and character values for the others.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "design/names/collevel.h"
#include "tests/design/design_fixture.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace {

using design_test::ClassSpec;
using design_test::EffectSpec;
using design_test::TestDesign;

TEST(ColumnLevels, PatternsNumbersAndCharacterValues) {
  zuv::test::TestHost host;
  host.run([] {
    // 0 n: numeric 10, 20, 30 (reference coding); 1 s: character "lo", "high"; 2 p: OPOLY.
    ClassSpec n(3, zpar_ref);
    n.numeric = true;
    n.values = {10, 20, 30};
    n.texts = {"10", "20", "30"};
    ClassSpec s(2, zpar_eff);
    s.texts = {"lo", "high"};
    ClassSpec p(4, zpar_opoly);
    p.numeric = true;
    p.texts = {"1", "2", "3", "4"};
    TestDesign td({n, s, p}, 0, {{{}, {0, 1}, {}}, {{}, {2}, {0}}});
    // The character variable's unformatted values: a text and its length per level.
    const char *raw[2] = {"lo ", "high"};
    const int32_t len[2] = {2, 4};
    std::vector<uint8_t> values(32, 0);
    for (int k = 0; k < 2; ++k) {
      std::memcpy(values.data() + 16 * k, &raw[k], sizeof raw[k]);
      std::memcpy(values.data() + 16 * k + 8, &len[k], 4);
    }
    td.design()->classes[1].values = values.data();

    struct Case {
      int32_t effect;
      std::vector<int32_t> row;
      std::vector<std::string> texts;  // per CLASS variable, "" where nothing is written
      std::vector<double> numbers;     // per CLASS variable, -1 where nothing is written
    };
    const std::vector<Case> cases = {
        {0, {2, 1}, {"", "high", ""}, {30, -1, -1}},
        {0, {0, 0}, {"", "lo", ""}, {10, -1, -1}},
        // A patterned member gets its pattern with the row's coding column + 1; nesting n
        // still gives its value.
        {1, {2, 1}, {"", "", "OPOLY3"}, {20, -1, -1}},
    };
    for (const Case &c : cases) {
      char buf[3][33];
      std::memset(buf, 0, sizeof buf);
      char *texts[3] = {buf[0], buf[1], buf[2]};
      double numbers[3] = {-1, -1, -1};
      zcollvl(td.design(), &td.effect(c.effect), c.row.data(), texts, numbers);
      for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(c.texts[static_cast<size_t>(v)], std::string(buf[v])) << c.effect << " var " << v;
        EXPECT_EQ(c.numbers[static_cast<size_t>(v)], numbers[v]) << c.effect << " var " << v;
      }
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace
