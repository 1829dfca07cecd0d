// The flow-solver module: solvers of kind 1 (assignment) and 4 (minimum-cost flow) over the
// arc sets of the graph module. The macro variables _testflowverify and _testflowfail make a
// solve end in state 3 (a solution to be verified) or in failure; _testflowplain makes the
// module refuse extensions 1 and 2, as a host without them does.
#include <algorithm>
#include <cmath>

#include "host/objects.h"
#include "zuv/flow/flow_objects.h"
#include "zuv/flow/modules.h"
#include "zuv/flow/stoppable_solve.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/pool.h"

namespace zuv::flow {
namespace {

void set_status(uint32_t *status, uint32_t value) {
  if (status != nullptr) *status = value;
}

// Null when there are no objects of the step or find gives none; the entry points answer both with
// qvgst_badhandle.
Solver *solver_of(qvfsolver *s) {
  FlowObjects *objects = FlowObjects::of_step();
  return objects ? objects->find<Solver>(s) : nullptr;
}

// Unset, empty and exactly "0" count as off; any other text, even "00", is on.
bool switched_on(const char *name) {
  const auto value = Host::current().session().macro(name);
  return value && !value->empty() && *value != "0";
}

// Missing objects are reported before a wrong kind, so a call with both gets qvgst_badhandle. The
// handle given out is the object's own address, which later calls look up again with find.
qvfsolver *f_solver(qvfmodule *, int32_t kind, int32_t, uint32_t *status) {
  FlowObjects *objects = FlowObjects::of_step();
  if (objects == nullptr || (kind != qvf_kind_assignment && kind != qvf_kind_mincost)) {
    set_status(status, objects == nullptr ? qvgst_badhandle : qvgst_badvalue);
    return nullptr;
  }
  Solver *solver = objects->make<Solver>();
  solver->solver_kind = kind;
  set_status(status, 0);
  return reinterpret_cast<qvfsolver *>(solver);
}

uint32_t f_attachpool(qvfsolver *s, zpool *pool) {
  Solver *solver = solver_of(s);
  if (solver == nullptr || Pool::from(pool) == nullptr) return qvgst_badhandle;
  solver->pool = pool;
  return 0;
}

// Sets how later solves run. The extension option changes nothing in the solver: its status just
// tells the caller whether that extension is there.
uint32_t f_option(qvfsolver *s, int32_t option, int64_t value) {
  Solver *solver = solver_of(s);
  if (solver == nullptr) return qvgst_badhandle;
  if (option == qvf_option_extension) return value == 1 && !switched_on("_testflowplain") ? 0 : qvgst_badvalue;
  if (option == qvf_option_resolve) {
    if (value != 1 || switched_on("_testflowplain")) return qvgst_badvalue;
    // Made once for the solver's kind; asking again keeps the existing one, and with it the basis
    // it would start from.
    if (solver->solver_kind == qvf_kind_assignment && !solver->resolving)
      solver->resolving = std::make_unique<ResolvingAssignment>();
    if (solver->solver_kind == qvf_kind_mincost && !solver->resolving_flow)
      solver->resolving_flow = std::make_unique<ResolvingMinCost>();
    return 0;
  }
  // The range is checked before the cast, so 0 to 4 become a Pivot and 5 is refused.
  if (option != qvf_option_pivot || value < 0 || value > 4) return qvgst_badvalue;
  solver->pivot = static_cast<Pivot>(value);
  return 0;
}

// Takes effect at the next solve. A negative cost is refused here because flow_sizing reads one as
// no whole problem given.
uint32_t f_whole(qvfsolver *s, double largest_cost, int64_t nodes, int64_t pairs) {
  Solver *solver = solver_of(s);
  if (solver == nullptr) return qvgst_badhandle;
  if (!std::isfinite(largest_cost) || largest_cost < 0 || nodes < 0 || pairs < 0) return qvgst_badvalue;
  solver->whole = WholeProblem{largest_cost, nodes, pairs};
  return 0;
}

// Gives the potentials of the last solve for the caller's own node ids. An id without a potential
// gets qvf_no_potential in its place and does not fail the call.
uint32_t f_potentials(qvfsolver *s, int64_t count, const int64_t *ids, int64_t *pi, double *scale) {
  FlowObjects *objects = FlowObjects::of_step();
  Solver *solver = objects ? objects->find<Solver>(s) : nullptr;
  if (solver == nullptr || count < 0 || (count > 0 && (ids == nullptr || pi == nullptr))) return qvgst_badhandle;
  const FlowAnswer &answer = solver->answer;
  // The answer is indexed by dense node number, which only the set that was solved can give; once
  // that set is gone the potentials cannot be read.
  ArcSet *set = objects->set_by_serial(solver->set_serial);
  if (!solver->solved || answer.potentials.empty() || set == nullptr) return qvgst_nosolution;
  const bool assignment = solver->solver_kind == qvf_kind_assignment;
  // An assignment's potentials end with those of the source and the sink. Of 7 entries, 5 are
  // nodes, the source is at 5 and the sink at 6; a minimum-cost flow has neither, so those two ids
  // get no potential there.
  const auto nodes = static_cast<int64_t>(answer.potentials.size()) - (assignment ? 2 : 0);
  for (int64_t j = 0; j < count; ++j) {
    int64_t v = -1;
    if (ids[j] == qvf_node_sink || ids[j] == qvf_node_source) {
      if (assignment) v = nodes + (ids[j] == qvf_node_sink ? 1 : 0);
    } else if (ids[j] >= 0) {
      v = set->arcs.number(ids[j]);
    }
    pi[j] = v >= 0 && v < static_cast<int64_t>(answer.potentials.size()) ? answer.potentials[v] : qvf_no_potential;
  }
  if (scale != nullptr) *scale = answer.scale;
  return 0;
}

// Runs one round and keeps its answer in the solver, where the other entry points read it. The
// return value tells whether the call worked; an infeasible or unbounded problem still returns 0
// and shows in the state.
uint32_t f_solve(qvfsolver *s, qvgarcset *a) {
  FlowObjects *objects = FlowObjects::of_step();
  Solver *solver = objects ? objects->find<Solver>(s) : nullptr;
  ArcSet *set = objects ? objects->find<ArcSet>(a) : nullptr;
  if (solver == nullptr || set == nullptr) return qvgst_badhandle;
  const bool again = solver->solved;  // a later round of a solve in rounds
  // Marked solved and emptied before anything that may throw, so that after a stop the readers
  // find an empty answer and not the one of the round before.
  solver->solved = true;
  solver->set_serial = set->serial;
  solver->answer = FlowAnswer{};
  if (switched_on("_testflowfail")) return 0;  // the state stays "failed"
  pause_point(again ? "flowresolve" : "flowsolve");
  stop_if_asked();  // each solve, and so each round of a solve in rounds, is a place to stop
  // Every so many pivots of a long solve are a place to stop.
  const auto poll = [] {
    pause_point("flowpivots");
    stop_if_asked();
  };
  // The resolving solvers run on the calling thread, poll between pivots and do not use the pivot
  // option. The others have no place to poll and go through solve_stoppably.
  if (solver->resolving) {
    solver->answer = solver->resolving->solve(set->arcs, set->serial, solver->whole, poll);
  } else if (solver->resolving_flow) {
    solver->answer = solver->resolving_flow->solve(set->arcs, set->supplies, set->serial, solver->whole, poll);
  } else {
    // Copied out of the solver, because after a stop the solving thread runs on and may outlive
    // it.
    const bool assignment = solver->solver_kind == qvf_kind_assignment;
    const Pivot pivot = solver->pivot;
    const WholeProblem whole = solver->whole;
    solver->answer = solve_stoppably(
        *objects, set,
        [assignment, pivot, whole](ArcSet &arcs) {
          return assignment ? solve_assignment(arcs.arcs, pivot, whole)
                            : solve_min_cost_flow(arcs.arcs, arcs.supplies, pivot, whole);
        },
        poll);
  }
  FlowAnswer &answer = solver->answer;
  if (answer.out_of_memory) {
    Host::current().host_message("flowtoolarge", {text_arg(answer.problem)});
    return qvst_nomem;
  }
  // Only a solved state turns into one to be verified; infeasible and unbounded stay as they are.
  if (answer.state == qvf_state_solved && switched_on("_testflowverify")) {
    answer.state = qvf_state_verify;
  }
  return 0;
}

// The state can be read after any solve, a failed one included; before the first there is none to
// read.
uint32_t f_getint(qvfsolver *s, int32_t item, int32_t *value) {
  Solver *solver = solver_of(s);
  if (solver == nullptr || value == nullptr) return qvgst_badhandle;
  if (item != qvf_item_state) return qvgst_badvalue;
  if (!solver->solved) return qvgst_nosolution;
  *value = solver->answer.state;
  return 0;
}

uint32_t f_getreal(qvfsolver *s, int32_t item, double *value) {
  Solver *solver = solver_of(s);
  if (solver == nullptr || value == nullptr) return qvgst_badhandle;
  if (item != qvf_item_objective) return qvgst_badvalue;
  if (!solver->solved) return qvgst_nosolution;
  *value = solver->answer.objective;
  return 0;
}

// The number of entries of an item: solution arcs, or the flow of every arc.
uint32_t entries(Solver *solver, int32_t item, int64_t *count) {
  // An unknown item is refused before the solved state is looked at. The count is written even
  // when nothing was solved, so callers must go by the status.
  if (item == qvf_item_solution_arcs)
    *count = static_cast<int64_t>(solver->answer.carried.size());
  else if (item == qvf_item_flows)
    *count = solver->answer.arcs;
  else
    return qvgst_badvalue;
  return solver->solved ? 0 : qvgst_nosolution;
}

uint32_t f_count(qvfsolver *s, int32_t item, int64_t *count) {
  Solver *solver = solver_of(s);
  if (solver == nullptr || count == nullptr) return qvgst_badhandle;
  return entries(solver, item, count);
}

uint32_t f_handles(qvfsolver *s, int32_t item, int64_t count, qvgarc **buffer) {
  Solver *solver = solver_of(s);
  if (solver == nullptr || buffer == nullptr) return qvgst_badhandle;
  if (item != qvf_item_solution_arcs) return qvgst_badvalue;
  int64_t n = 0;
  if (const uint32_t status = entries(solver, item, &n)) return status;
  // A short buffer is refused with nothing written; a longer one is filled only up to n. The
  // caller can learn n from f_count first.
  if (count < n) return qvgst_badbuffer;
  for (int64_t i = 0; i < n; ++i) {
    // Handles are built from the set's serial and the arc's number, so the set itself is not
    // looked up here.
    buffer[i] = FlowObjects::arc_handle(solver->set_serial, solver->answer.carried[static_cast<size_t>(i)].first);
  }
  return 0;
}

uint32_t f_reals(qvfsolver *s, int32_t item, int64_t count, double *buffer) {
  Solver *solver = solver_of(s);
  if (solver == nullptr || buffer == nullptr) return qvgst_badhandle;
  if (item != qvf_item_flows) return qvgst_badvalue;
  int64_t n = 0;
  if (const uint32_t status = entries(solver, item, &n)) return status;
  if (count < n) return qvgst_badbuffer;
  // The answer lists just the arcs that carry flow, so the rest must be zeroed first. With 4 arcs
  // and carried pairs (1, 2) and (3, 5) the buffer becomes 0, 2, 0, 5.
  std::fill(buffer, buffer + n, 0.0);
  for (const auto &[arc, flow] : solver->answer.carried) buffer[arc] = static_cast<double>(flow);
  return 0;
}

// Does nothing when the step's objects are not there.
void f_free(qvfsolver *s) {
  if (FlowObjects *objects = FlowObjects::of_step()) objects->destroy<Solver>(s);
}

// The host reaches the functions above through this record. It is a member, so the pointer iface()
// gives is good only as long as the module lives.
class SolverModule : public ext::Module {
 public:
  SolverModule() {
    record_.qvf_solver = f_solver;
    record_.qvf_attachpool = f_attachpool;
    record_.qvf_option = f_option;
    record_.qvf_solve = f_solve;
    record_.qvf_getint = f_getint;
    record_.qvf_getreal = f_getreal;
    record_.qvf_count = f_count;
    record_.qvf_handles = f_handles;
    record_.qvf_reals = f_reals;
    record_.qvf_free = f_free;
    record_.qvf_whole = f_whole;
    record_.qvf_potentials = f_potentials;
  }
  qvxmodule *iface() override { return &record_.head; }

 private:
  qvfmodule record_{};
};

}  // namespace

std::unique_ptr<ext::Module> make_solver_module(zpool *) { return std::make_unique<SolverModule>(); }

}  // namespace zuv::flow
