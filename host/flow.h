// The graph module "qvgraph" and the flow-solver module "qvflowsolve" that the kernel's load
// entry returns. Each interface record starts with the extension-module header; every other
// entry takes the object it works on first. Statuses are host status words (0: done).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/extension.h"

extern "C" {

struct zpool;
struct qvglibrary;  // a graph library
struct qvggraph;    // a graph: its parameters, and the arc sets made from it
struct qvgarcset;   // arcs in creation order, with double attributes, and node values
struct qvgarc;      // an arc of an arc set (an opaque handle)
struct qvgnode;     // a node of an arc set (an opaque handle)
struct qvfsolver;   // a flow solver of one kind

// Attribute and parameter numbers. A graph parameter with one of the attribute numbers and
// the value 1 says that the attribute is used; parameter 2 is the expected number of arcs of
// each arc set; parameter 3 (1: directed arcs) is the only kind of arc there is.
inline constexpr int32_t qvg_attr_supply = 54;    // node: supply (+) or demand (-)
inline constexpr int32_t qvg_attr_cost = 60;      // arc: cost
inline constexpr int32_t qvg_attr_capacity = 63;  // arc: capacity (unset: no bound)
// arc: 1 when the first solve of an assignment on the warm simplex (option 201, kind 1) is to
// start from a flow of one on it; the arcs so marked must form a matching (no two share an
// end), else the solve starts from no flow, as it does without any.
inline constexpr int32_t qvg_attr_startflow = 65;
inline constexpr int32_t qvg_param_arcs = 2;
inline constexpr int32_t qvg_param_directed = 3;

// Solver kinds: 1 an assignment between the tails and the heads of the arcs (the largest
// number of pairs, then the least total cost; every node in at most one solution arc); 4 a
// minimum-cost flow under the capacities and supplies.
inline constexpr int32_t qvf_kind_assignment = 1;
inline constexpr int32_t qvf_kind_mincost = 4;

// Option 100: the pivot rule (0 first eligible, 1 best eligible, 2 block search, the default,
// 3 candidate list, 4 altering list).
inline constexpr int32_t qvf_option_pivot = 100;
// Option 200 with the value 1 succeeds where the record holds the entries of extension 1
// (qvf_whole and qvf_potentials, after qvf_free); a host without them refuses the option, and
// the caller then solves the whole problem in one arc set.
inline constexpr int32_t qvf_option_extension = 200;
// Option 201 with the value 1 (extension 2, kinds 1 and 4): a solve of the arc set solved last,
// after arcs were added to it and none of its arcs was changed, starts from the basis the last
// solve ended with (the new arcs enter at no flow), by block search whatever option 100 says,
// and polls for a stop of the run every 1,000 pivots. The caller adds to the set rather than
// building a new one for each solve; a host without it refuses the option, and each solve of
// the larger set then starts afresh. Kind 4 further: the supplies stay those of the first solve
// (a node added later has none, and every node with a supply is at an arc); an arc whose cost
// is unset costs more than every simple path of the whole problem's costed arcs; and a solve
// that ends infeasible (state 1) still gives potentials, of a flow that lets artificial arcs
// carry what the arcs held cannot, at a cost above every simple path of the whole problem, so
// that the arcs not held can be priced as after an optimal solve.
inline constexpr int32_t qvf_option_resolve = 201;
// The node ids qvf_potentials takes besides those of the arc set: the assignment's sink, to
// which every head passes its unit, and its source, which feeds every tail.
inline constexpr int64_t qvf_node_sink = -1;
inline constexpr int64_t qvf_node_source = -2;
inline constexpr int64_t qvf_no_potential = INT64_MIN;

// Result items.
inline constexpr int32_t qvf_item_state = 700;           // getint: a qvf_state value
inline constexpr int32_t qvf_item_objective = 902;       // getreal: sum of flow x cost
inline constexpr int32_t qvf_item_solution_arcs = 1102;  // count, handles: arcs with flow
inline constexpr int32_t qvf_item_flows = 1400;          // count, reals: flow of every arc

// Solution states.
inline constexpr int32_t qvf_state_solved = 0;
inline constexpr int32_t qvf_state_infeasible = 1;
inline constexpr int32_t qvf_state_unbounded = 2;
inline constexpr int32_t qvf_state_verify = 3;  // a solution, to be verified by the caller
inline constexpr int32_t qvf_state_failed = 4;

// Statuses of the two modules.
inline constexpr uint32_t qvg_facility = 0x1F4;
inline constexpr uint32_t qvgst_badhandle = 0x80000000u | (qvg_facility << 11) | 1;   // not ours
inline constexpr uint32_t qvgst_badvalue = 0x80000000u | (qvg_facility << 11) | 2;    // refused
inline constexpr uint32_t qvgst_badbuffer = 0x80000000u | (qvg_facility << 11) | 3;   // too small
inline constexpr uint32_t qvgst_nosolution = 0x80000000u | (qvg_facility << 11) | 4;  // not solved

struct qvgmodule {
  struct qvxmodule head;  // +0x00
  struct qvglibrary *(*qvg_library)(struct qvgmodule *m, int32_t flags, uint32_t *status);
  uint32_t (*qvg_attachpool)(struct qvglibrary *lib, struct zpool *pool);    // +0x20
  void (*qvg_release)(struct qvglibrary *lib);                               // +0x28
  struct qvggraph *(*qvg_create)(struct qvglibrary *lib, uint32_t *status);  // +0x30
  uint32_t (*qvg_setparam)(struct qvggraph *g, int32_t key, int64_t value);  // +0x38
  struct qvgarcset *(*qvg_arcset)(struct qvggraph *g, int64_t nodes, uint32_t *status);
  struct qvgarc *(*qvg_addarc)(struct qvgarcset *set, int64_t tail, int64_t head,
                               uint32_t *status);  // +0x48
  uint32_t (*qvg_setarc)(struct qvgarc *arc, struct qvgarcset *set, int32_t attr, double value);
  double (*qvg_getarc)(struct qvgarc *arc, struct qvgarcset *set, int32_t attr, double unset);
  uint32_t (*qvg_arcends)(struct qvgarc *arc, int64_t *tail, int64_t *head);  // +0x60
  struct qvgnode *(*qvg_node)(struct qvgarcset *set, int64_t id);             // +0x68
  uint32_t (*qvg_setnode)(struct qvgnode *node, struct qvgarcset *set, int32_t attr,
                          double value);       // +0x70
  void (*qvg_freeset)(struct qvgarcset *set);  // +0x78
  void (*qvg_free)(struct qvggraph *g);        // +0x80
};

struct qvfmodule {
  struct qvxmodule head;  // +0x00
  struct qvfsolver *(*qvf_solver)(struct qvfmodule *m, int32_t kind, int32_t flags,
                                  uint32_t *status);                           // +0x18
  uint32_t (*qvf_attachpool)(struct qvfsolver *s, struct zpool *pool);         // +0x20
  uint32_t (*qvf_option)(struct qvfsolver *s, int32_t option, int64_t value);  // +0x28
  uint32_t (*qvf_solve)(struct qvfsolver *s, struct qvgarcset *set);           // +0x30
  uint32_t (*qvf_getint)(struct qvfsolver *s, int32_t item, int32_t *value);   // +0x38
  uint32_t (*qvf_getreal)(struct qvfsolver *s, int32_t item, double *value);   // +0x40
  uint32_t (*qvf_count)(struct qvfsolver *s, int32_t item, int64_t *count);    // +0x48
  uint32_t (*qvf_handles)(struct qvfsolver *s, int32_t item, int64_t count,
                          struct qvgarc **buffer);  // +0x50
  uint32_t (*qvf_reals)(struct qvfsolver *s, int32_t item, int64_t count, double *buffer);
  void (*qvf_free)(struct qvfsolver *s);  // +0x60
  // Extension 1. qvf_whole says that the arc set is part of a larger problem: its largest arc
  // cost, its number of nodes and (assignment) the most pairs an assignment of it can have. The
  // solver then scales the costs for that problem, so that an arc's integer cost,
  // llround(cost x scale), is the same whichever part is solved, and sizes the assignment for
  // it (its bypass outweighs every path of the larger problem, its supply is that problem's).
  // The scale is the largest power of two s with largest_cost x s <= 2^58 / (nodes + 2 x pairs
  // + 5), so that a caller can put its costs on multiples of 1/s, whose integer costs are then
  // exact and add up along a path without rounding. Kind 4 takes pairs as at least nodes (room
  // for its unset arcs' cost); it has no other use there.
  uint32_t (*qvf_whole)(struct qvfsolver *s, double largest_cost, int64_t nodes, int64_t pairs);  // +0x68
  // After a solve: the potential pi of each of the count node ids (qvf_no_potential for an id
  // at no arc) and the scale. They certify the solution: an arc (u, v) without flow has
  // llround(cost x scale) + pi(u) - pi(v) >= 0, and so has every arc of the larger problem not
  // in the set when the solution is optimal for that problem too (a head not in the set has
  // the potential of the sink). Potentials can be near the ends of the 64-bit range: reduced
  // costs are to be summed in wider integers.
  uint32_t (*qvf_potentials)(struct qvfsolver *s, int64_t count, const int64_t *ids, int64_t *pi,
                             double *scale);  // +0x70
};

}  // extern "C"

static_assert(offsetof(qvgmodule, qvg_library) == 0x18);
static_assert(offsetof(qvgmodule, qvg_addarc) == 0x48);
static_assert(offsetof(qvgmodule, qvg_free) == 0x80);
static_assert(offsetof(qvfmodule, qvf_solver) == 0x18);
static_assert(offsetof(qvfmodule, qvf_reals) == 0x58);
static_assert(offsetof(qvfmodule, qvf_free) == 0x60);
static_assert(offsetof(qvfmodule, qvf_whole) == 0x68);
static_assert(offsetof(qvfmodule, qvf_potentials) == 0x70);
