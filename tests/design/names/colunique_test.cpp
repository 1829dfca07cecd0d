// Unique column names: numbered repeats, numbers over the end of a name at the host's name
// limit, a changed name met again, generated names once the number would take the whole
// name, and the tree comparison.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "base/globals.h"
#include "design/names/colunique.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace colunique_test {

namespace {

struct Case {
  std::vector<std::string> in, out;
  const char *namemax;  // the test setting, or null for the host's own limit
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
      // A number that would take the whole name gives a generated name instead.
      {{"A", "A", "A"}, {"A", "B", "C"}, "1", true},
      {{"", ""}, {"", "_"}, nullptr, true},
  };
  for (const Case &c : cases) {
    bool changed = false;
    EXPECT_EQ(c.out, unique(c, &changed)) << c.in[0];
    EXPECT_EQ(c.changed, changed) << c.in[0];
  }
}

bool valid(const std::string &n, size_t limit) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (n.empty() || n.size() > limit || !letter(n[0])) return false;
  for (char c : n) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

TEST(UniqueColumnNames, RepeatsPastTheNumbersThatFitStayUniqueAndValid) {
  // Limit 3: ABC, AB2 to AB9 and A10 to A99 by number; from the hundredth repeat on the number
  // would leave no letter, and generated names take over.
  Case c{std::vector<std::string>(1500, "ABC"), {}, "3", true};
  bool changed = false;
  const std::vector<std::string> out = unique(c, &changed);
  ASSERT_EQ(1500u, out.size());
  EXPECT_TRUE(changed);
  EXPECT_EQ("ABC", out[0]);
  EXPECT_EQ("AB2", out[1]);
  EXPECT_EQ("AB9", out[8]);
  EXPECT_EQ("A10", out[9]);
  EXPECT_EQ("A99", out[98]);
  std::set<std::string> seen;
  for (const std::string &n : out) {
    EXPECT_TRUE(valid(n, 3)) << n;
    std::string upper = n;
    for (char &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(seen.insert(upper).second) << "repeated " << n;
  }
  EXPECT_EQ(1500u, seen.size());
}

TEST(UniqueColumnNames, NoNameLeftWithinTheLimitFailsTheStep) {
  // Limit 1 holds 27 names of one upper-case letter or underscore; a 28th repeat has none.
  zuv::test::TestHost host;
  host.session().set_setting("_testnamemax", "1");
  host.run([&] {
    std::vector<std::vector<char>> store(28, std::vector<char>{'A', 0});
    std::vector<char *> names;
    for (auto &s : store) names.push_back(s.data());
    zdesinfo d{};
    d.ncols = static_cast<int32_t>(names.size());
    d.colnames = names.data();
    zcoluniq(&d, qrn_host->hostpool);
  });
  ASSERT_TRUE(host.last_step().failed());
  EXPECT_EQ(1012, *host.last_step().failure());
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

}  // namespace colunique_test
