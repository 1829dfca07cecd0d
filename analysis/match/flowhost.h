// The host objects of one flow problem: a pool of its own, the graph and solver modules,
// the library, graph, arc set and solver, each released only when it was made; and pool
// blocks that report a failure with the host's out-of-memory message.
#pragma once

#include <cstdint>

#include "host/flow.h"
#include "state/group.h"
#include "state/mah.h"
#include "state/match.h"
#include "state/matchrec.h"
#include "state/run.h"
#include "state/work.h"

extern "C" {

inline constexpr uint32_t qrn_flow_nopool = 0x803FC003u, qrn_flow_nomodule = 0x937FC00Fu,
                          qrn_flow_nomemory = 0x803FC002u;

struct qrn_flowhost {
  zpool *pool = nullptr;
  qvgmodule *gm = nullptr;
  qvfmodule *fm = nullptr;
  qvglibrary *lib = nullptr;
  qvfsolver *solver = nullptr;
  qvggraph *graph = nullptr;
  qvgarcset *set = nullptr;
  uint32_t status = 0;

  bool ok() const { return status == 0; }
  void open(int32_t kind);  // the pool, both modules, the library and a solver of the kind
  void close();
  // Solves the arc set and reads the solver's state and objective: *flow_state 0 solved, 1 to
  // be verified, 2 otherwise (which also fails the problem).
  void solve(int32_t *flow_state, double *objective);
};

// The allowed pairs, by treated position and control index, with their distances.
struct qrn_pairarcs {
  int32_t *trt = nullptr, *ctl = nullptr;
  double *cost = nullptr;
  int64_t n = 0, cap = 0;
};

// Doubles the arrays from 100 entries, keeping their contents; false after the host's message.
bool qrn_pairs_grow(qrn_run *run, qrn_pairarcs *arcs);
// The arcs of every treated unit of the region to the region's controls it may be paired
// with, flagging the units that have one; n_region counts the treated units of the region.
// False after a memory failure.
bool qrn_pairs_collect(const qrn_matchopts *match, const qrn_group *group, qrn_work *work, qrn_mahdist *mah,
                       qrn_run *run, qrn_pairarcs *arcs, int32_t *trt_has, int32_t *ctl_has, int32_t *n_region);
void qrn_pairs_free(qrn_run *run, qrn_pairarcs *arcs);

// What a solve's sets come to: qrn_match_nomem when the solver ran out of memory,
// qrn_match_solver when it failed, formed no set, or formed sets that break the method's limits
// (qrn_check_flow_sets: on every variable-ratio and full solution, on a fixed-ratio one when
// the solver left it to be verified), else qrn_match_done.
int32_t qrn_flow_outcome(const qrn_matchopts *match, qrn_matchsets *sets, const qrn_flowhost &h);

// A zero-filled block of the run's first pool, or null after the host's message.
void *qrn_flow_get(qrn_run *run, int64_t bytes);
void qrn_flow_give(qrn_run *run, void *block);

}  // extern "C"
