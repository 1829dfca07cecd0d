// One graph of every family, with the rows and dynamic variables the procedure sends, made
// from a small simulated study (treated units have larger scores and ages).
#pragma once

#include <vector>

#include "tests/zuv/graphics/graph_fixtures.h"

namespace zuv::graphics::test {

struct Unit {
  bool treated;
  double ps, age, weight;  // weight: the ATE weight
  int status;              // 0 outside the region, 1 inside, 2 matched
  int stratum;             // 0: none
};

// 40 treated and 80 control units, the same in every run.
const std::vector<Unit> &study();

GraphNode stddiff_sample(bool vertical = false);
GraphNode strata_stddiff_sample();
GraphNode box_sample(bool vertical = false);
GraphNode strata_box_sample(int strata_shown);
GraphNode bar_sample(bool frequencies = false);
GraphNode strata_bar_sample();
// Four sample groups in panels of three.
GraphNode cdf_sample(int panel);
GraphNode strata_cdf_sample(int panel);
GraphNode cloud_sample();
GraphNode strata_cloud_sample();
GraphNode weight_cloud_sample();

}  // namespace zuv::graphics::test
