// Unique column names: numbered repeats, numbers over the end of a name at the host's name
// limit, a changed name met again, and the tree comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/colunique.h"
#include "frame/globals.h"
#include "tests/support/test_host.h"

namespace {

struct Case {
  std::vector<std::string> in, out;
  const char *namemax;   // the test setting, or null for the host's own limit
  bool changed;
};

std::vector<std::string> unique(const Case &c, bool *changed) {
  zuv::test::TestHost host;
  if (c.namemax != nullptr) host.session().set_setting("_testnamemax", c.namemax);
  std::vector<std::string> out;
  host.run([&] {
    std::vector<std::vector<char>> store;
    std::vector<char *> names;
    for (const std::string &s : c.in) store.emplace_back(s.begin(), s.end()), store.back().push_back(0);
    for (auto &s : store) names.push_back(s.data());
    zdesinfo d{};
    d.ncols = static_cast<int32_t>(names.size());
    d.colnames = names.data();
    zcoluniq(&d, qrn_host->hostpool);
    for (char *n : names) out.emplace_back(n);
    *changed = (d.flags2 & zdes_namechg) != 0;
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
  return out;
}

TEST(UniqueColumnNames, RepeatsAreNumbered) {
  const std::vector<Case> cases = {
      {{"A", "A", "A"}, {"A", "A2", "A3"}, nullptr, true},
      {{"ABC", "ABC"}, {"ABC", "AB2"}, "3", true},
      {{"X", "X", "X2"}, {"X", "X2", "X23"}, nullptr, true},
      {{"a", "b", "Intercept"}, {"a", "b", "Intercept"}, nullptr, false},
      // A name past the limit is cut; two cut alike are then numbered.
      {{"LONGA", "LONGB"}, {"LON", "LO2"}, "3", true},
      // Trailing blanks do not make a name different.
      {{"B ", "B"}, {"B ", "B2"}, nullptr, true},
  };
  for (const Case &c : cases) {
    bool changed = false;
    EXPECT_EQ(c.out, unique(c, &changed)) << c.in[0];
    EXPECT_EQ(c.changed, changed) << c.in[0];
  }
}

TEST(UniqueColumnNames, NamesCompareAsBlankPaddedTexts) {
  struct Rec {
    char pad[28];
    char name[8];
  };
  Rec a{{}, "AB"}, b{{}, "AB  "}, c{{}, "AC"};
  EXPECT_EQ(0, zcmpname(&a, &b, 0, 28));
  EXPECT_EQ(-1, zcmpname(&a, &c, 0, 28));
  EXPECT_EQ(1, zcmpname(&c, nullptr, 0, 28));
}

}  // namespace
