// The graph module: libraries, graphs and arc sets with double attributes on arcs and nodes.
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "host/objects.h"
#include "zuv/flow/flow_objects.h"
#include "zuv/flow/modules.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/pool.h"

namespace zuv::flow {
namespace {

constexpr double kLargestWhole = 9007199254740992.0;  // 2^53: flows stay exact in doubles

// Finiteness and range are tested before the fraction, so NaN and the infinities fail at once. The
// sign is left to the caller: -3 passes and 2.5 does not, and g_setarc adds its own test that a
// capacity is not negative.
bool whole(double v) { return std::isfinite(v) && std::fabs(v) <= kLargestWhole && v == std::trunc(v); }

void set_status(uint32_t *status, uint32_t value) {
  if (status != nullptr) *status = value;
}

qvglibrary *g_library(qvgmodule *, int32_t, uint32_t *status) {
  FlowObjects *objects = FlowObjects::of_step();
  if (objects == nullptr) {
    set_status(status, qvgst_badhandle);
    return nullptr;
  }
  set_status(status, 0);
  return reinterpret_cast<qvglibrary *>(objects->make<Library>());
}

// Both handles must resolve before anything is stored, so a bad pool leaves the library with the
// one it had.
uint32_t g_attachpool(qvglibrary *lib, zpool *pool) {
  FlowObjects *objects = FlowObjects::of_step();
  Library *library = objects ? objects->find<Library>(lib) : nullptr;
  if (library == nullptr || Pool::from(pool) == nullptr) return qvgst_badhandle;
  library->pool = pool;
  return 0;
}

void g_release(qvglibrary *lib) {
  if (FlowObjects *objects = FlowObjects::of_step()) objects->destroy<Library>(lib);
}

// The library only has to be live: the new graph is given no reference to it.
qvggraph *g_create(qvglibrary *lib, uint32_t *status) {
  FlowObjects *objects = FlowObjects::of_step();
  if (objects == nullptr || objects->find<Library>(lib) == nullptr) {
    set_status(status, qvgst_badhandle);
    return nullptr;
  }
  set_status(status, 0);
  return reinterpret_cast<qvggraph *>(objects->make<GraphObject>());
}

// Only the expected arc count is stored, and g_arcset reads it when it makes a set, so it has to
// be set before that call to have an effect. The other keys just check that the caller asks for
// something supported: directed must be 1, and each attribute switch 0 or 1.
uint32_t g_setparam(qvggraph *g, int32_t key, int64_t value) {
  FlowObjects *objects = FlowObjects::of_step();
  GraphObject *graph = objects ? objects->find<GraphObject>(g) : nullptr;
  if (graph == nullptr) return qvgst_badhandle;
  switch (key) {
    case qvg_param_arcs:
      if (value < 0) return qvgst_badvalue;
      graph->expected_arcs = value;
      return 0;
    case qvg_param_directed: return value == 1 ? 0 : qvgst_badvalue;
    case qvg_attr_cost:
    case qvg_attr_capacity:
    case qvg_attr_supply: return value == 0 || value == 1 ? 0 : qvgst_badvalue;
    default: return qvgst_badvalue;
  }
}

qvgarcset *g_arcset(qvggraph *g, int64_t nodes, uint32_t *status) {
  FlowObjects *objects = FlowObjects::of_step();
  GraphObject *graph = objects ? objects->find<GraphObject>(g) : nullptr;
  if (graph == nullptr || nodes < 0) {
    set_status(status, graph == nullptr ? qvgst_badhandle : qvgst_badvalue);
    return nullptr;
  }
  ArcSet *set = objects->make<ArcSet>();
  if (set == nullptr) {
    set_status(status, qvst_nomem);
    return nullptr;
  }
  // The expected counts are hints: a wrong one costs time, never a failure. A right one sizes
  // the arcs' arrays once.
  constexpr int64_t kLargestHint = int64_t{1} << 27;
  // Running out of memory here is swallowed because the set works without the room. The clamp to
  // 2^27 keeps an absurd hint, say 2^40 arcs, from asking for that much.
  try {
    set->arcs.reserve(std::min(graph->expected_arcs, kLargestHint), std::min(nodes, kLargestHint));
    set->supplies.reserve(static_cast<size_t>(std::min(nodes, kLargestHint)));
  } catch (const std::bad_alloc &) {
  }
  set_status(status, 0);
  return reinterpret_cast<qvgarcset *>(set);
}

qvgarc *g_addarc(qvgarcset *s, int64_t tail, int64_t head, uint32_t *status) {
  FlowObjects *objects = FlowObjects::of_step();
  ArcSet *set = objects ? objects->find<ArcSet>(s) : nullptr;
  if (set == nullptr || tail < 0 || head < 0) {
    set_status(status, set == nullptr ? qvgst_badhandle : qvgst_badvalue);
    return nullptr;
  }
  // Taken before the add, n is both the count of arcs held and the index the new arc will get,
  // which its handle carries.
  const int64_t n = set->arcs.size();
  // A build of many arcs is a place where the run can stop.
  if ((n & 4095) == 0) stop_if_asked();
  // One arc can bring two unseen node ids, so room for two is required even when both ends are
  // already known.
  bool held = n < kMostArcs && set->arcs.nodes() + 2 <= kMostArcs;
  if (held) {
    // A failed add leaves the table as it was, so the arcs already there remain usable and the
    // failure is reported just like a full table.
    try {
      set->arcs.add(tail, head);
    } catch (const std::bad_alloc &) {
      held = false;
    }
  }
  if (!held) {
    Host::current().host_message("graphfull", {text_arg(std::to_string(n))});
    set_status(status, qvst_nomem);
    return nullptr;
  }
  set_status(status, 0);
  return FlowObjects::arc_handle(set->serial, n);
}

// The arc set a handle names checked against the set given with it: the handle's set is live,
// so the two are the same exactly when the addresses are.
ArcSet *arc_of_set(FlowObjects *objects, qvgarc *arc, qvgarcset *s, int64_t *a) {
  ArcSet *set = objects ? objects->arc(arc, a) : nullptr;
  return set != nullptr && reinterpret_cast<qvgarcset *>(set) == s ? set : nullptr;
}

// A cost may be any finite number, negative or fractional. A known attribute with an unacceptable
// value matches no branch and ends at the same status as an unknown attribute.
uint32_t g_setarc(qvgarc *arc, qvgarcset *s, int32_t attr, double value) {
  int64_t a = 0;
  ArcSet *set = arc_of_set(FlowObjects::of_step(), arc, s, &a);
  if (set == nullptr) return qvgst_badhandle;
  if (attr == qvg_attr_cost && std::isfinite(value)) {
    set->arcs.set_cost(a, value);
    return 0;
  }
  // The solver casts capacities to 64-bit integers, hence whole numbers only. Infinity is refused:
  // an arc without a limit is one whose capacity is never set.
  if (attr == qvg_attr_capacity && whole(value) && value >= 0) {
    // The capacity array is allocated when the first capacity is set, so this setter can run out
    // of memory where the cost setter cannot.
    try {
      set->arcs.set_capacity(a, value);
    } catch (const std::bad_alloc &) {
      return qvst_nomem;
    }
    return 0;
  }
  if (attr == qvg_attr_startflow && (value == 0 || value == 1)) {
    try {
      if (value == 1) set->arcs.mark_start(a);
    } catch (const std::bad_alloc &) {
      return qvst_nomem;
    }
    return 0;
  }
  return qvgst_badvalue;
}

// NaN reports a bad handle or an attribute that cannot be read, while `unset` stands for a value
// never set. With `unset` = 1, an arc without a capacity reads as 1.
double g_getarc(qvgarc *arc, qvgarcset *s, int32_t attr, double unset) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  int64_t a = 0;
  ArcSet *set = arc_of_set(FlowObjects::of_step(), arc, s, &a);
  if (set == nullptr) return kNone;
  double v = kNone;
  if (attr == qvg_attr_cost)
    v = set->arcs.cost(a);
  else if (attr == qvg_attr_capacity)
    v = set->arcs.capacity(a);
  else
    return kNone;
  return std::isnan(v) ? unset : v;
}

// No set is passed because the arc's handle leads to it. The ends come back as the caller's own
// node ids, not the dense numbers, and either pointer may be null.
uint32_t g_arcends(qvgarc *arc, int64_t *tail, int64_t *head) {
  FlowObjects *objects = FlowObjects::of_step();
  int64_t a = 0;
  ArcSet *set = objects ? objects->arc(arc, &a) : nullptr;
  if (set == nullptr) return qvgst_badhandle;
  if (tail != nullptr) *tail = set->arcs.tail(a);
  if (head != nullptr) *head = set->arcs.head(a);
  return 0;
}

qvgnode *g_node(qvgarcset *s, int64_t id) {
  FlowObjects *objects = FlowObjects::of_step();
  ArcSet *set = objects ? objects->find<ArcSet>(s) : nullptr;
  if (set == nullptr || id < 0) return nullptr;
  try {
    // supply_of maps an id to its position in supplies, and the handle carries that position.
    // Asking for ids 7, 9 and 7 gives positions 0, 1 and 0, so an id has one supply entry however
    // often it is requested.
    auto [it, made] = set->supply_of.emplace(id, set->supplies.size());
    if (made) set->supplies.push_back({id, 0.0});
    return FlowObjects::node_handle(set->serial, it->second);
  } catch (const std::bad_alloc &) {
    // When push_back fails after the emplace, the map would otherwise name a position that
    // supplies does not have.
    set->supply_of.erase(id);
    return nullptr;
  }
}

// The amount replaces the earlier one rather than adding to it. It may be negative, and the
// min-cost flow needs all amounts to sum to zero: 5 and -5 can be met, 5 and -4 make the problem
// infeasible.
uint32_t g_setnode(qvgnode *node, qvgarcset *s, int32_t attr, double value) {
  FlowObjects *objects = FlowObjects::of_step();
  size_t p = 0;
  ArcSet *set = objects ? objects->node(node, &p) : nullptr;
  if (set == nullptr || reinterpret_cast<qvgarcset *>(set) != s) return qvgst_badhandle;
  if (attr != qvg_attr_supply || !whole(value)) return qvgst_badvalue;
  set->supplies[p].amount = value;
  return 0;
}

void g_freeset(qvgarcset *s) {
  if (FlowObjects *objects = FlowObjects::of_step()) objects->destroy<ArcSet>(s);
}

void g_free(qvggraph *g) {
  if (FlowObjects *objects = FlowObjects::of_step()) objects->destroy<GraphObject>(g);
}

// Callers reach the functions above through the record's pointers. The record lives inside the
// module object, so the interface pointer is good only as long as the module is.
class GraphModule : public ext::Module {
 public:
  GraphModule() {
    record_.qvg_library = g_library;
    record_.qvg_attachpool = g_attachpool;
    record_.qvg_release = g_release;
    record_.qvg_create = g_create;
    record_.qvg_setparam = g_setparam;
    record_.qvg_arcset = g_arcset;
    record_.qvg_addarc = g_addarc;
    record_.qvg_setarc = g_setarc;
    record_.qvg_getarc = g_getarc;
    record_.qvg_arcends = g_arcends;
    record_.qvg_node = g_node;
    record_.qvg_setnode = g_setnode;
    record_.qvg_freeset = g_freeset;
    record_.qvg_free = g_free;
  }
  qvxmodule *iface() override { return &record_.head; }

 private:
  qvgmodule record_{};
};

}  // namespace

// The pool argument is ignored; a library gets its pool through g_attachpool.
std::unique_ptr<ext::Module> make_graph_module(zpool *) { return std::make_unique<GraphModule>(); }

}  // namespace zuv::flow
