// A copy of a data object's dynamic variables when an allocation fails while it is made: the copy
// throws bad_alloc and leaves the variables as they were, whichever allocation fails, texts
// included (the variant's own copy of a text destroyed an alternative it never made).
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "zuv/kernel/memory_limit.h"
#include "zuv/output/output_tree.h"

namespace {

TEST(DynamicCopyFaults, ACopyWhoseAllocationFailsThrowsAndLeavesTheVariablesWhole) {
  const std::string long_text(200, 't');  // longer than a string holds without an allocation
  const zuv::DynamicVars vars{{"title", long_text}, {"weight", 2.5}, {"footnote_name_longer_than_a_short_string", 7}};
  zuv::fail_nth_allocation_for_tests(UINT64_MAX);
  zuv::DynamicVars counted = zuv::copy_dynamic(vars);
  zuv::fail_nth_allocation_for_tests(0);
  const uint64_t allocations = zuv::allocations_counted();
  ASSERT_GE(allocations, 3u);  // the vector, the long name and the long text
  for (uint64_t nth = 1; nth <= allocations; ++nth) {
    SCOPED_TRACE(nth);
    zuv::fail_nth_allocation_for_tests(nth);
    EXPECT_THROW(zuv::copy_dynamic(vars), std::bad_alloc);
    zuv::fail_nth_allocation_for_tests(0);
  }
  const zuv::DynamicVars copy = zuv::copy_dynamic(vars);
  ASSERT_EQ(3u, copy.size());
  EXPECT_EQ(long_text, std::get<std::string>(copy[0].value));
  EXPECT_EQ(2.5, std::get<double>(copy[1].value));
  EXPECT_EQ(7, std::get<int32_t>(copy[2].value));
  EXPECT_EQ(long_text, std::get<std::string>(vars[0].value));
}

}  // namespace
