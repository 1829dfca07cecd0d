// The graphs phase of the progress line: before a BY group's first graph the procedure says how
// many its plots make, its strata group's included, so that the line's total is fixed from its
// first frame; the host then counts them as they are drawn. The total each group announces is
// the number of graphs it renders, for every plot family and form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/procedure.h"
#include "tests/support/progress_record.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "zuv/graphics/graph_files.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

using Snapshot = zuv::Progress::Snapshot;

// The graphs of each BY group in the output, in order.
std::vector<int64_t> graphs_per_group(const nlohmann::json &nodes) {
  std::vector<int64_t> counts;
  nlohmann::json last_by;
  const auto walk = [&](const nlohmann::json &list, auto &self) -> void {
    for (const auto &node : list) {
      if (node.value("kind", "") == "graph") {
        if (counts.empty() || node["by"] != last_by) counts.push_back(0);
        last_by = node["by"];
        ++counts.back();
      }
      if (node.contains("children")) self(node["children"], self);
    }
  };
  walk(nodes, walk);
  return counts;
}

// The graphs phases the line went through, each as the snapshots it showed.
std::vector<std::vector<Snapshot>> graphs_phases(const std::vector<Snapshot> &seen) {
  std::vector<std::vector<Snapshot>> phases;
  int32_t last = 0;
  for (const Snapshot &s : seen) {
    if (s.phase == qvphase_graphs) {
      if (last != qvphase_graphs) phases.emplace_back();
      phases.back().push_back(s);
    }
    last = s.phase;
  }
  return phases;
}

struct StepRun {
  std::vector<int64_t> rendered;              // graphs per BY group
  std::vector<std::vector<Snapshot>> phases;  // the graphs phases shown
  std::string messages;
};

// The step run as the runner runs one: its graphs drawn on the host's threads, finished at its end.
StepRun run_step(const std::string &library, const std::string &statements) {
  zuv::test::TempFolder out("quarnel-graph-count");
  zuv::test::TestHost host;
  host.session().set_library("STUDY", library);
  host.session().set_library("WORK", out.path());
  zuv::test::ProgressRecord record(host.host());
  zuv::Step &step = host.run(
      [&] {
        zuv::graphics::StepGraphs graphs(host.host().require_step(), true, out.path());
        qrn_main();
        graphs.finish();
      },
      "proc quarnel data=study." + statements);
  StepRun r;
  r.rendered = graphs_per_group(zuv::tree_json(*zuv::output_tree_of(step)));
  r.phases = graphs_phases(record.snapshots());
  r.messages = host.messages();
  return r;
}

TEST(PlotCount, EachGroupAnnouncesTheGraphsItRendersBeforeTheFirst) {
  const std::string lalonde = zuv::test::source_path("examples/data");
  const std::string model =
      "lalonde region=cs(extend=0.025); class treat race married nodegree;"
      " psmodel treat(treated='1') = age educ race married nodegree re74 re75; ";
  const std::string all = " assess lps var=(age educ married nodegree re74 re75) / plots=all;";
  struct Case {
    const char *what;
    std::string statements;
    std::vector<int64_t> graphs;  // per BY group, as the plot tests count them
  } cases[] = {
      {"matching: CDF panels of two", model + "match method=greedy(k=1) distance=lps caliper=0.25;" + all, {23}},
      {"weighting: the weight cloud", model + "psweight weight=atewgt;" + all, {19}},
      {"strata: the strata group's graphs too", model + "strata nstrata=5;" + all, {41}},
      {"the dot plot alone", model + "psweight weight=atewgt; assess lps var=(age educ) / plots=stddiff;", {1}},
      // The score's and age's box plots, married's bar chart, and the dot plot that comes with them.
      {"box plots of a subset", model + "psweight weight=atewgt; assess ps var=(age married) / plots=(box bar);", {4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const StepRun r = run_step(lalonde, c.statements);
    ASSERT_EQ(c.graphs, r.rendered) << r.messages;
    ASSERT_EQ(c.graphs.size(), r.phases.size()) << "one graphs phase per group";
    for (size_t g = 0; g < c.graphs.size(); ++g) {
      int64_t done = 0;
      for (const Snapshot &s : r.phases[g]) {
        EXPECT_EQ(c.graphs[g], s.total) << "the total is fixed from the first frame";
        EXPECT_GE(s.done, done) << "the count never goes back";
        EXPECT_LE(s.done, s.total);
        done = s.done;
      }
    }
    // The step waits for its drawings in the last group's phase, which ends at its total.
    EXPECT_EQ(c.graphs.back(), r.phases.back().back().done);
  }
}

// Every BY group says its own total: graphs of one group still drawing count nothing of the
// next one's phase.
TEST(PlotCount, EveryByGroupHasATotalOfItsOwn) {
  zuv::test::TempFolder data("quarnel-graph-count-by");
  {
    std::ofstream csv(data.path() + "/groups.csv");
    csv << "g,t,x,z,c\n";
    for (int g = 1; g <= 3; ++g) {
      for (int i = 0; i < 80; ++i) {
        const double x = (i * 37 % 80) / 10.0;
        csv << g << "," << ((i * 7 + g) % 3 == 0 ? 1 : 0) << "," << x << "," << (i % 9) * g << ","
            << (i % 2 ? "a" : "b") << "\n";
      }
    }
  }
  const StepRun r = run_step(data.path(),
                             "groups; by g; class t c; psmodel t(treated='1') = x z c; psweight weight=atewgt;"
                             " assess ps var=(x z c) / plots=(box cloud bar stddiff);");
  // The score, x and z: three box plots and three clouds; the bar chart of c; the dot plot.
  ASSERT_EQ(std::vector<int64_t>({8, 8, 8}), r.rendered) << r.messages;
  ASSERT_EQ(3u, r.phases.size());
  for (const auto &phase : r.phases) {
    int64_t done = 0;
    for (const Snapshot &s : phase) {
      EXPECT_EQ(8, s.total);
      EXPECT_GE(s.done, done);
      done = s.done;
    }
  }
  EXPECT_EQ(8, r.phases.back().back().done);
}

}  // namespace
