// The record of a run (program_record) made while each of its allocations fails in turn: it is
// the whole record or std::bad_alloc, and what it had built goes without harm. A null that its
// first key turns into an object is left broken when that key's allocation fails, and a broken
// value ends the process when it goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "zuv/kernel/memory_limit.h"
#include "zuv/output/step_report.h"
#include "zuv/runtime/catalog.h"

namespace {

using namespace zuv;

// Two steps: one with messages and a table and a factoid under a BY group, one that failed
// with an empty tree.
std::vector<StepReport> two_steps() {
  const ByValues north{ByValue{"region", Cell{std::string("North")}, "North"}};
  auto tree = std::make_shared<OutputTree>();
  TableNode table{"Lumo.Quarnel.PSInfo", "Propensity Score Information", north, {}};
  table.data.name = "PSInfo";
  OutputColumn obs;
  obs.name = "Obs";
  obs.is_char = true;
  OutputColumn mean;
  mean.name = "TreatedMean";
  table.data.columns = {obs, mean};
  table.data.rows = {{std::string("All"), 0.6434812}, {std::string("Region"), 0.25}};
  tree->nodes.push_back(std::make_unique<OutputNode>(OutputNode{std::move(table)}));
  FactoidNode info{"DataInfo", "Lumo.Quarnel.DataInfo", "Data Information", north, {}};
  info.rows = {{"Treatment Variable", Cell{std::string("treat")}, {}}, {"Treated", Cell{185.0}, {99, 8, -1}}};
  tree->nodes.push_back(std::make_unique<OutputNode>(OutputNode{std::move(info)}));

  std::vector<StepReport> steps(2);
  steps[0].index = 1;
  steps[0].proc = "QUARNEL";
  steps[0].status = 4;
  MessageRecord warning;
  warning.catalog = 1049;
  warning.number = 250;
  warning.severity = Severity::warning;
  warning.text = "Some treated units have no matched control.";
  warning.args = {text_arg("treat"), number_arg(3)};
  warning.line = 2;
  steps[0].messages = {warning};
  steps[0].tree = std::move(tree);
  steps[1].index = 2;
  steps[1].proc = "QUARNEL";
  steps[1].failure = 1016;
  MessageRecord nomem;
  nomem.host_name = "nomem";
  nomem.severity = Severity::error;
  nomem.text = "The host has run out of memory.";
  steps[1].messages = {nomem};
  steps[1].tree = std::make_shared<const OutputTree>();
  return steps;
}

TEST(ProgramRecordFaults, EachAllocationFailingGivesTheWholeRecordOrBadAlloc) {
  const std::vector<StepReport> steps = two_steps();
  zuv::fail_nth_allocation_for_tests(UINT64_MAX);
  const nlohmann::json clean = program_record("p.zuv", steps);
  zuv::fail_nth_allocation_for_tests(0);
  const uint64_t total = zuv::allocations_counted();
  ASSERT_GT(total, 20u);
  ASSERT_EQ("p.zuv", clean["program"]);
  ASSERT_EQ(2u, clean["steps"].size());
  EXPECT_EQ(4, clean["steps"][0]["status"]);
  EXPECT_EQ("WARNING", clean["steps"][0]["severity"]);
  EXPECT_EQ(2u, clean["steps"][0]["output"].size());
  EXPECT_EQ(250, clean["steps"][0]["messages"][0]["number"]);
  EXPECT_EQ(1016, clean["steps"][1]["failure"]);
  EXPECT_TRUE(clean["steps"][1]["status"].is_null());

  for (uint64_t nth = 1; nth <= total; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(total));
    std::optional<nlohmann::json> record;
    bool threw = false;
    zuv::fail_nth_allocation_for_tests(nth);
    try {
      record = program_record("p.zuv", steps);
    } catch (const std::bad_alloc &) {
      threw = true;
    }
    zuv::fail_nth_allocation_for_tests(0);
    // Nothing in the record can be done without: every failed allocation is told.
    EXPECT_TRUE(threw);
    if (record) {
      EXPECT_EQ(clean, *record);
    }
  }
}

}  // namespace
