// A solve on LEMON's network simplex, which has no place to stop between pivots, run on a
// thread of its own while the calling thread polls for a stop.
#pragma once

#include <functional>

#include "zuv/flow/flow_objects.h"
#include "zuv/flow/network.h"

namespace zuv::flow {

// Solves `set` with `solve` on a thread of its own and calls `poll` on the calling thread
// every 50 ms until the answer is there. When `poll` throws (a stop of the step), the solve is
// left to run: the arc set leaves the step's objects with it, is freed when the solve ends,
// or goes with the process, and the exception goes on. Without a thread the solve runs here.
FlowAnswer solve_stoppably(FlowObjects &objects, ArcSet *set, std::function<FlowAnswer(ArcSet &)> solve,
                           const std::function<void()> &poll);

}  // namespace zuv::flow
