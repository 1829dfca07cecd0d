// The graph and flow-solver modules driven as the procedure drives them: loaded through the
// kernel, one arc set, one solver. Test helpers only; must run inside a step.
#pragma once

#include <cstdint>
#include <vector>

#include "base/globals.h"
#include "host/flow.h"

namespace zuv::test {

struct FlowArc {
  int64_t tail, head;
  double cost;
  double capacity = -1;  // below 0: not set
};

struct FlowSupply {
  int64_t node;
  double amount;
};

class FlowClient {
 public:
  explicit FlowClient(int32_t kind);
  ~FlowClient();

  bool ready() const { return solver != nullptr && set != nullptr; }
  // Adds the arcs (and supplies) in order; false at the first refusal.
  bool build(const std::vector<FlowArc> &arcs, const std::vector<FlowSupply> &supplies = {});
  uint32_t solve();
  int32_t state();
  double objective();
  std::vector<qvgarc *> solution();  // item 1102
  std::vector<double> flows();       // item 1400

  qvgmodule *gm = nullptr;
  qvfmodule *fm = nullptr;
  zpool *pool = nullptr;
  qvglibrary *lib = nullptr;
  qvggraph *graph = nullptr;
  qvgarcset *set = nullptr;
  qvfsolver *solver = nullptr;
};

}  // namespace zuv::test
