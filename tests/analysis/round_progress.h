// What the host's progress line saw of the rounds of a matching solved on a part of its pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zuv/runtime/progress.h"

namespace analysis_test {

// Checks the matching phase's snapshots of a priced solve of `rounds` rounds: every round
// solves (a count of nothing), then prices the treated units of the region, a count that takes
// at least `counts` values from 0 to `treated` and shows `treated` only as that round's pricing
// ends; the arcs held never shrink. Threads add to the count in the order their calls reach the
// observer, not in the order of their adds, and a call may read the count after a later add:
// with `in_order` false the counts are checked as a set, the total seen once or more.
void expect_rounds_price_up_to(const std::vector<zuv::Progress::Snapshot> &seen, int32_t rounds, int64_t treated,
                               size_t counts, bool in_order);

}  // namespace analysis_test
