// The host's name services as the module calls them: the longest name (with the test
// setting) and the repair of a text into a valid variable name in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/services.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

TEST(NameServices, LongestNameAndItsTestSetting) {
  zuv::test::TestHost host;
  int32_t plain = 0, test = 0, bad = 0;
  host.run([&] { plain = qvnamemax(); });
  host.session().set_setting("_testnamemax", "3");
  host.run([&] { test = qvnamemax(); });
  host.session().set_setting("_testnamemax", "40");
  host.run([&] { bad = qvnamemax(); });
  EXPECT_EQ(32, plain);
  EXPECT_EQ(3, test);
  EXPECT_EQ(32, bad);  // beyond the name fields: ignored
}

TEST(NameServices, TextsBecomeValidNamesInPlace) {
  struct Case {
    std::string in, out;
    int32_t changed;
  };
  const std::vector<Case> cases = {
      {"age", "age", 0},     {"Age_2", "Age_2", 0}, {"2nd", "_nd", 1},
      {"a b-c", "a_b_c", 1}, {"x y  ", "x_y  ", 1},  // trailing blanks stay blanks
      {"   ", "_  ", 1},
  };
  zuv::test::TestHost host;
  host.run([&] {
    for (const Case &c : cases) {
      std::string text = c.in;
      EXPECT_EQ(c.changed, qvvalidname(nullptr, text.data(), static_cast<int32_t>(text.size()), 0)) << c.in;
      EXPECT_EQ(c.out, text) << c.in;
    }
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

}  // namespace
