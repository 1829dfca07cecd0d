// Variable-ratio matching of the LaLonde data within the default caliper, as a user runs it:
// the treated units at high scores outnumber the controls near them, and the group ends with a
// warning that says why and what helps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_zuv.h"
#include "tests/support/test_host.h"

namespace {

// The defaulted comparison covers both fields, so one expectation checks a message's severity and
// its exact wording together.
struct Message {
  std::string severity, text;
  bool operator==(const Message &) const = default;
};

// Takes the first step's messages in the order of the record, which lets a test check them by
// position. The record is indexed without a check, so the caller must first make sure that it is
// not null.
std::vector<Message> messages(const zuv::test::ZuvRun &r) {
  std::vector<Message> out;
  for (const auto &m : r.record["steps"][0]["messages"]) out.push_back({m["severity"], m["text"]});
  return out;
}

// Returns the first row with this label in a MatchInfo table, or -1 when there is none; a count
// cannot be negative, so -1 stays distinct from a count of 0.
double match_fact(const zuv::test::ZuvRun &r, const std::string &label) {
  for (const auto &node : r.record["steps"][0]["output"]) {
    if (node["name"] != "MatchInfo") continue;
    for (const auto &row : node["rows"]) {
      if (row["label"] == label) return row["value"].get<double>();
    }
  }
  return -1;
}

// The method text goes into the MATCH statement as it stands, options in parentheses included; no
// CALIPER= is written, so the default applies.
zuv::test::ZuvRun run(const std::string &method) {
  return zuv::test::run_zuv("libname study '" + zuv::test::source_path("examples/data") +
                            "';\n"
                            "proc quarnel data=study.lalonde; class treat race;\n"
                            "  psmodel treat(treated='1') = age educ race married nodegree re74 re75;\n"
                            "  match method=" +
                            method + ";\nrun;\n");
}

TEST(FlowCaliper, VariableRatioThatCannotBeCarriedSaysWhy) {
  const auto r = run("varratio(kmin=1 kmax=3)");
  ASSERT_FALSE(r.record.is_null()) << r.stderr_text;
  const std::vector<Message> got = messages(r);
  // Must stop the test on a mismatch, as both elements are indexed below.
  ASSERT_EQ(2u, got.size()) << r.log;
  EXPECT_EQ((Message{"WARNING",
                     "The controls within the caliper cannot give every treated unit the controls it must have: the "
                     "treated units near one another share too few of them. Treated units in the support region "
                     "without a control within the caliper: 1. A wider caliper or CALIPER=. can help."}),
            got[0]);
  EXPECT_EQ((Message{"ERROR", "No match set could be formed; this BY group has no matched sample."}), got[1]);
  // Here -1 is the wanted result: the row is absent, not zero.
  EXPECT_EQ(-1, match_fact(r, "Matched Sets"));
}

}  // namespace
