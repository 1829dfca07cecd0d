// The run's outputs made while each of their allocations fails in turn: the record of the run
// (program_record), the listing and report.html are whole, or std::bad_alloc; never a shorter
// text or a broken value. A null that its first key turns into an object is left broken when
// that key's allocation fails, and goes with a crash; a stream that cannot grow swallows the
// failure and keeps what it had.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "zuv/kernel/memory_limit.h"
#include "zuv/output/html_report.h"
#include "zuv/output/listing.h"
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

template <typename T>
struct Made {
  T clean;
  uint64_t allocations = 0;  // of the clean run, each failed in turn
  uint64_t threw = 0;        // the runs that threw std::bad_alloc
};

// Makes a result while each of its allocations fails in turn, after a clean run counted them;
// every result made must equal the clean one.
template <typename T>
Made<T> each_allocation_failing(const std::function<T()> &make) {
  Made<T> m;
  zuv::fail_nth_allocation_for_tests(UINT64_MAX);
  m.clean = make();
  zuv::fail_nth_allocation_for_tests(0);
  m.allocations = zuv::allocations_counted();
  EXPECT_GT(m.allocations, 20u);
  for (uint64_t nth = 1; nth <= m.allocations; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(m.allocations));
    std::optional<T> made;
    zuv::fail_nth_allocation_for_tests(nth);
    try {
      made = make();
    } catch (const std::bad_alloc &) {
      ++m.threw;
    }
    zuv::fail_nth_allocation_for_tests(0);
    if (made) {
      EXPECT_EQ(m.clean, *made);
    }
  }
  return m;
}

TEST(OutputFaults, TheRunsRecordIsWholeOrBadAllocWhicheverAllocationFails) {
  const std::vector<StepReport> steps = two_steps();
  const Made<nlohmann::json> m =
      each_allocation_failing<nlohmann::json>([&] { return program_record("p.zuv", steps); });
  const nlohmann::json &clean = m.clean;
  ASSERT_EQ("p.zuv", clean["program"]);
  ASSERT_EQ(2u, clean["steps"].size());
  EXPECT_EQ(4, clean["steps"][0]["status"]);
  EXPECT_EQ("WARNING", clean["steps"][0]["severity"]);
  EXPECT_EQ(2u, clean["steps"][0]["output"].size());
  EXPECT_EQ(250, clean["steps"][0]["messages"][0]["number"]);
  EXPECT_EQ(1016, clean["steps"][1]["failure"]);
  EXPECT_TRUE(clean["steps"][1]["status"].is_null());
  // Nothing in the record can be done without: every failed allocation is told.
  EXPECT_EQ(m.allocations, m.threw);
}

TEST(OutputFaults, TheListingAndTheReportAreWholeOrBadAllocWhicheverAllocationFails) {
  const std::vector<StepReport> steps = two_steps();
  const std::vector<ReportedStep> reported{{steps[0].tree.get(), &steps[0].messages, 1, "QUARNEL"},
                                           {steps[1].tree.get(), &steps[1].messages, 2, "QUARNEL"}};
  struct Case {
    const char *name;
    std::function<std::string()> make;
    const char *shows;  // a text of its last part
  };
  const Case cases[] = {
      {"the listing", [&] { return render_listing(*steps[0].tree, "Step 1: The QUARNEL Procedure"); }, "Treated"},
      {"report.html", [&] { return render_html_report("p.zuv", reported); }, "</html>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Made<std::string> m = each_allocation_failing<std::string>(c.make);
    EXPECT_NE(std::string::npos, m.clean.find(c.shows)) << m.clean;
    EXPECT_GT(m.threw, 0u);
  }
}

}  // namespace
