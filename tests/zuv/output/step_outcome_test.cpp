// Every way a step ends gives one outcome, told alike by the step's record in output.json (its
// status or failure code and its worst severity) and by the run's exit status: a step that ran
// out of memory and then failed, gave up a BY group or wrote an ERROR fails with 1016.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "base/services.h"
#include "tests/support/test_host.h"
#include "zuv/cli/exit_status.h"
#include "zuv/output/step_report.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace {

// Must match the catalog "9903" that the loop adds, where message 1 is a note, 2 a warning and 3
// an error.
constexpr int32_t kCat = 9903;

// Marks the running step as short of memory without ending it. It needs a current step, so it is
// called only from within a case's body.
void out_of_memory() { zuv::Host::current().require_step().note_out_of_memory(); }

TEST(StepOutcome, RecordAndExitStatusAgreeOnEveryWayAStepEnds) {
  // In each case one of status and failure is null: a step has either a status or a failure code.
  // Severity is null unless there was a warning or an error, so a note leaves it null.
  struct Case {
    const char *name;
    std::function<void()> body;
    nlohmann::json status, failure, severity;
    int exit_status;
  };
  const nlohmann::json none = nullptr;
  const Case cases[] = {
      {"clean", [] { qvfail(0, 0); }, 0, none, none, 0},
      {"a note only",
       [] {
         qvmsg(kCat, 1);
         qvfail(0, 0);
       },
       0, none, none, 0},
      {"a warning",
       [] {
         qvmsg(kCat, 2);
         qvfail(4, 0);
       },
       4, none, "WARNING", 1},
      {"a group abandoned, status kept",
       [] {
         // The ERROR alone makes the exit status 2, though the step keeps status 0.
         qvmsg(kCat, 3);
         qvfail(0, 0);
       },
       0, none, "ERROR", 2},
      {"a group abandoned with 112", [] { qvfail(112, 0); }, 112, none, "ERROR", 2},
      {"an option error",
       [] {
         qvmsg(kCat, 3);
         // Unlike 0, 4 and 112, which are recorded as a status, 1012 is recorded as a failure.
         qvfail(1012, 0);
       },
       none, 1012, "ERROR", 2},
      {"memory short, done without",
       [] {
         // A shortage that the step got over changes nothing by itself: status 0 and exit status
         // 0.
         out_of_memory();
         qvfail(0, 0);
       },
       0, none, none, 0},
      {"memory short, then a warning",
       [] {
         out_of_memory();
         qvmsg(kCat, 2);
         qvfail(4, 0);
       },
       4, none, "WARNING", 1},
      {"memory short, a group given up with an ERROR",
       [] {
         // With the ERROR after it, the same shortage turns status 0 into failure 1016.
         out_of_memory();
         qvmsg(kCat, 3);
         qvfail(0, 0);
       },
       none, 1016, "ERROR", 2},
      {"memory short, a group given up with 112",
       [] {
         out_of_memory();
         qvfail(112, 0);
       },
       none, 1016, "ERROR", 2},
      {"memory short, a failure",
       [] {
         // 1016 takes the place of the step's own code 1012.
         out_of_memory();
         qvfail(1012, 0);
       },
       none, 1016, "ERROR", 2},
      {"the host's allocation failed", [] { throw std::bad_alloc(); }, none, 1016, "ERROR", 2},
      {"the host ended the step", [] { zuv::Host::current().fail_step("internal", {zuv::text_arg("test")}); }, none,
       9000, "ERROR", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case, so no message or memory mark carries over to the next.
    zuv::test::TestHost t;
    t.host().catalog().add("9903", "1 NOTE A note.\n2 WARNING A warning.\n3 ERROR An error.\n");
    // Also has to contain the cases that throw or have the host end the step, since the report is
    // read afterwards.
    t.run(c.body);
    const std::vector<zuv::StepReport> reports{zuv::report_step(t.last_step())};
    const nlohmann::json step = zuv::program_record("p.zuv", reports)["steps"][0];
    EXPECT_EQ(c.status, step["status"]) << step.dump();
    EXPECT_EQ(c.failure, step["failure"]) << step.dump();
    EXPECT_EQ(c.severity, step["severity"]) << step.dump();
    EXPECT_EQ(c.exit_status, zuv::program_exit_status(reports, false));
    // A step that fails with 1016 must also say so, in a message numbered "nomem".
    if (c.failure == 1016) {
      bool said = false;
      for (const auto &m : step["messages"]) said = said || m["number"] == "nomem";
      EXPECT_TRUE(said) << step.dump();
    }
  }
}

}  // namespace
