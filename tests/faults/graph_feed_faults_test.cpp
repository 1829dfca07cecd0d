// A graph whose rows meet an allocation that fails is given up at once: the rows after it try
// no allocation of their own (under a memory limit each would fail again), the graph is not
// drawn and is named as given up, and output.json says why its data object has no data file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "host/missing.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "tests/zuv/output/output_items.h"
#include "zuv/graphics/graph_files.h"
#include "zuv/kernel/memory_limit.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/host.h"

namespace {

using namespace output_test;

TEST(GraphFeedFaults, AGraphWhoseRowsRanOutOfMemoryIsGivenUpWithoutTryingEachRowAgain) {
  constexpr int kRows = 20000, kFailingFrom = 3000;
  zuv::test::TempFolder out("zuv-graph-feed-faults");
  zuv::test::TestHost th;
  zuv::graphics::DrawnGraphs drawn;
  uint64_t tried = 0;
  uint32_t refused = 0;
  zuv::Step &step = th.run([&] {
    zuv::graphics::StepGraphs graphs(zuv::Host::current().require_step(), true, out.path());
    void *manager = make_manager();
    double num[4];
    char response[8];
    void *data = create_data(manager, "CloudPhnt");
    num_column(data, "XVal", &num[0]);
    num_column(data, "YVal1", &num[1]);
    num_column(data, "YVal2", &num[2]);
    num_column(data, "YVal3", &num[3]);
    char_column(data, "Response", response, 8);
    send(data, qvsel_enddefs, {});
    void *gd = nullptr;
    qvitem bind[5] = {handle_item(qvattr_handle, nullptr), handle_item(qvattr_handle, data),
                      string_item(qvattr_template, "Lumo.Quarnel.CloudPhnt"), flag_item(qvattr_forgraph, 1),
                      outptr_item(qvattr_graphdata, &gd)};
    ASSERT_EQ(0u, objsend(manager, nullptr, qvsel_bind, 5, bind));
    for (int i = 0; i < kRows; ++i) {
      // From here on the first allocation fails: the one the rows meet next.
      if (i == kFailingFrom) zuv::fail_nth_allocation_for_tests(1);
      num[0] = i % 2 == 0 ? 4 : 2;
      num[1] = num[3] = standard_missing();
      num[2] = i % 101;
      std::memcpy(response, i % 2 == 0 ? "Treated " : "Control ", 8);
      if (send(data, qvsel_row, {}) != 0) ++refused;
    }
    tried = zuv::allocations_counted();
    zuv::fail_nth_allocation_for_tests(0);
    end_rows(data);
    unbind(manager, bind[0].value.handle);
    void *list[1] = {gd};
    send(manager, qvsel_render,
         {string_item(qvattr_name, "CloudPlot"), string_item(qvattr_label, "Cloud"), string_item(qvattr_desc, "x"),
          string_item(qvattr_template, "Lumo.Quarnel.Graphics.CloudPlot"), handles_item(qvattr_datalist, list, 1)});
    drawn = graphs.finish();
  });
  ASSERT_FALSE(step.failed()) << th.messages();
  EXPECT_EQ(1u, tried);  // the allocation that failed, and none after it
  EXPECT_LT(0u, refused);
  EXPECT_LE(refused, static_cast<uint32_t>(kRows - kFailingFrom));  // rows before the failure went in
  EXPECT_EQ(0, drawn.drawn);
  ASSERT_EQ(1u, drawn.given_up.size());
  EXPECT_EQ("step1_by1_CloudPlot_x", drawn.given_up[0]);
  const nlohmann::json data = zuv::export_output_tree(step)[0]["data"][0];
  EXPECT_TRUE(data["file"].is_null());
  EXPECT_EQ("memory ran out while its rows came", data["file_note"]);
}

}  // namespace
