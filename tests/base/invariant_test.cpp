// The module's invariant checks: in the builds that test them a broken one stops the process
// with the host's message of an internal problem that names the condition and its place; the
// product build does not even evaluate the condition.
#include <gtest/gtest.h>

#include "base/invariant.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/log.h"

namespace {

TEST(Invariant, ABrokenOneStopsWithItsConditionOrIsNotEvaluated) {
  zuv::test::TestHost host;
  host.run([&] {
    int evaluated = 0;
    QRN_INVARIANT(++evaluated == 1);
#ifdef QUARNEL_INVARIANTS
    EXPECT_EQ(1, evaluated);
    const int slots = 16;
    // The test host keeps its log off standard error; the child that dies writes it there.
    EXPECT_DEATH(
        {
          host.log().set_echo(true);
          QRN_INVARIANT(slots <= 15);
        },
        "Internal problem in the procedure: .*invariant_test.cpp:[0-9]+: "
        "invariant broken: slots <= 15");
#else
    EXPECT_EQ(0, evaluated);
#endif
  });
}

}  // namespace
