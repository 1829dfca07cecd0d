// What the two resolving solvers share around their solve: a table too large for the
// simplex's 32-bit numbers is refused before anything is built, a solve that runs out of
// memory ends with that answer after the solver drops what it held, and the simplex's outcome
// becomes the interface's state.
#pragma once

#include <cstdint>
#include <new>

#include "host/flow.h"
#include "zuv/flow/network.h"
#include "zuv/flow/warm_simplex.h"

namespace zuv::flow {

inline int32_t state_of(WarmSimplex::Outcome outcome) {
  switch (outcome) {
    case WarmSimplex::Outcome::optimal: return qvf_state_solved;
    case WarmSimplex::Outcome::infeasible: return qvf_state_infeasible;
    case WarmSimplex::Outcome::unbounded: break;
  }
  return qvf_state_unbounded;
}

// solve(out) fills the answer for `arcs`; drop() forgets what the solver held when it threw
// for want of memory.
template <typename Solve, typename Drop>
FlowAnswer guarded_solve(const ArcTable &arcs, Solve solve, Drop drop) {
  FlowAnswer out;
  out.nodes = arcs.nodes();
  out.problem = size_problem(arcs.size(), arcs.nodes());
  if (!out.problem.empty()) {
    out.out_of_memory = true;
    return out;
  }
  try {
    solve(out);
  } catch (const std::bad_alloc &) {
    drop();
    out = out_of_memory_answer(arcs.size());
  }
  return out;
}

}  // namespace zuv::flow
