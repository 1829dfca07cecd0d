// The factories of the graph module "qvgraph" and the flow-solver module "qvflowsolve".
#pragma once

#include <memory>

#include "zuv/ext/modules.h"

namespace zuv::flow {

std::unique_ptr<ext::Module> make_graph_module(zpool *pool);
std::unique_ptr<ext::Module> make_solver_module(zpool *pool);

}  // namespace zuv::flow
