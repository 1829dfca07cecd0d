// Runs the procedure inside a test host on a data set written for the test, so that a test can
// replace one of the module's services (the sort of the distribution plots) before it runs.
#pragma once

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/procedure.h"
#include "tests/support/graph_data.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace plot_test {

struct StepRun {
  nlohmann::json tree;  // the output nodes
  int32_t status = -1;
  std::string messages;  // catalogue-1049 numbers and host message names, in order
};

inline StepRun run_step(const std::string &csv, const std::string &statements) {
  zuv::test::TempFolder folder("quarnel-plots");
  std::ofstream(folder.path() + "/d.csv") << csv;
  zuv::test::TestHost host;
  host.session().set_library("STUDY", folder.path());
  host.session().set_library("WORK", folder.path());
  zuv::Step &step = host.run([] { qrn_main(); }, "proc quarnel data=study.d " + statements);
  StepRun r;
  r.tree = zuv::test::tree_json_with_rows(*zuv::output_tree_of(step));
  r.status = step.status();
  for (const zuv::MessageRecord &m : step.messages()) {
    const std::string item = m.catalog ? std::to_string(m.number) : m.host_name;
    r.messages += (r.messages.empty() ? "" : " ") + item;
  }
  return r;
}

}  // namespace plot_test
