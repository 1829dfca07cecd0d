// The rows of a graph's data object when an allocation fails while a row goes in: the row is
// sent again, as the module does after the host answers that memory ran out, and every row
// then reads back as it was sent, texts and numbers in their places.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "zuv/kernel/memory_limit.h"
#include "zuv/output/graph_rows.h"
#include "zuv/output/output_tree.h"

namespace {

std::vector<zuv::OutputColumn> columns() {
  std::vector<zuv::OutputColumn> c(2);
  c[0].name = "group";
  c[0].is_char = true;
  c[0].length = 8;
  c[1].name = "value";
  return c;
}

// Row i: a text that is new every 3 rows (so texts keep being added) and the number i.
zuv::Row row(size_t i) { return {std::string("g") + std::to_string(i / 3), static_cast<double>(i)}; }

// The allocations made while rows [0, rows) go in, counted.
uint64_t allocations_for(size_t rows) {
  zuv::GraphRows counted(columns());
  zuv::fail_nth_allocation_for_tests(UINT64_MAX);
  for (size_t i = 0; i < rows; ++i) counted.push_back(row(i));
  zuv::fail_nth_allocation_for_tests(0);
  return zuv::allocations_counted();
}

// Sends rows [0, count) with allocation nth failing, each row that failed sent again, and
// checks every row.
void expect_whole_with_failure_at(size_t count, uint64_t nth) {
  SCOPED_TRACE("allocation " + std::to_string(nth));
  zuv::GraphRows rows(columns());
  int failures = 0;
  zuv::fail_nth_allocation_for_tests(nth);
  for (size_t i = 0; i < count; ++i) {
    try {
      rows.push_back(row(i));
    } catch (const std::bad_alloc &) {
      ++failures;
      rows.push_back(row(i));  // the switch fails one allocation only
    }
  }
  zuv::fail_nth_allocation_for_tests(0);
  EXPECT_EQ(1, failures);
  ASSERT_EQ(count, rows.size());
  for (size_t i = 0; i < count; ++i) {
    ASSERT_LT(rows.text_index(i, 0), rows.texts(0).size()) << "row " << i;
    ASSERT_EQ(std::get<std::string>(row(i)[0]), rows.text(i, 0)) << "row " << i;
    ASSERT_EQ(static_cast<double>(i), rows.number(i, 1)) << "row " << i;
  }
  EXPECT_EQ((count + 2) / 3, rows.texts(0).size());
}

TEST(GraphRowsFaults, ARowSentAgainAfterAnyFailedAllocationLeavesEveryRowAsItWasSent) {
  // Each allocation of a few hundred rows: the texts' list and index grow among them.
  constexpr size_t kFew = 600;
  const uint64_t few = allocations_for(kFew);
  ASSERT_GT(few, kFew);
  for (uint64_t nth = 1; nth <= few; ++nth) expect_whole_with_failure_at(kFew, nth);
  // And the allocations of the row that starts a second block of values (32,768 a block), in
  // each of its columns.
  constexpr size_t kBlock = size_t{1} << 15;
  const uint64_t before = allocations_for(kBlock), with = allocations_for(kBlock + 1);
  ASSERT_GT(with, before);
  for (uint64_t nth = before + 1; nth <= with; ++nth) expect_whole_with_failure_at(kBlock + 3, nth);
}

}  // namespace
