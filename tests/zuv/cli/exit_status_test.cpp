// zuv's exit status over the outcomes and messages of the steps of a run.
#include <gtest/gtest.h>

#include "zuv/cli/exit_status.h"

namespace {

// Builds a report holding just what the status is derived from. An empty optional stands for a
// step without that outcome, so `step({}, 3000)` has a failure and no status.
zuv::StepReport step(std::optional<int32_t> status, std::optional<int32_t> failure,
                     std::vector<zuv::Severity> messages = {}) {
  zuv::StepReport r;
  r.status = status;
  r.failure = failure;
  for (zuv::Severity s : messages) {
    zuv::MessageRecord m;
    m.severity = s;
    r.messages.push_back(m);
  }
  return r;
}

TEST(ExitStatus, TheWorstOutcomeOrMessageOfAnyStep) {
  using S = zuv::Severity;
  struct Case {
    std::vector<zuv::StepReport> steps;
    bool program_errors;
    int expected;
  };
  // The result rises from 0 to 1 to 2 and a later good step never lowers it: status 4 with an
  // error, then status 0, still gives 2.
  const Case cases[] = {
      {{}, false, 0},
      {{step(0, {}, {S::note})}, false, 0},
      {{step(0, {}, {S::warning}), step(4, {})}, false, 1},
      {{step(0, {}, {S::error})}, false, 2},  // an abandoned group that kept status 0
      {{step(4, {}, {S::warning, S::error}), step(0, {})}, false, 2},
      {{step(112, {})}, false, 2},
      {{step({}, 3000)}, false, 2},
      {{step(0, {})}, true, 2},
  };
  for (const Case &c : cases) EXPECT_EQ(c.expected, zuv::program_exit_status(c.steps, c.program_errors));
}

}  // namespace
