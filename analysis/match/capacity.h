// What the network of variable-ratio and full matching can carry, found by maximum flows
// before the minimum-cost solve: the most controls it can bring to the sink, and whether
// every treated unit with an arc can send its whole supply when n controls are to be
// matched. The solver takes as long to find that a network has no feasible flow as to solve
// one, so a target the arcs cannot carry is caught here first.
#pragma once

#include <cstdint>

#include "analysis/match/flowhost.h"

extern "C" {

// The network of qrn_match_flow: treated unit i is node i and sends kmax units, over pair
// arcs of capacity 1 to the controls and up to trt_spill units to the balance node; each
// control with an arc passes one unit to the sink and up to ctl_spill further units to the
// balance node. Pairs are in the order of their treated positions.
struct qrn_flownet {
  const qrn_pairarcs *pairs;
  const int32_t *trt_has, *ctl_has;
  int32_t n_t, n_c;
  int64_t kmax, trt_spill, ctl_spill;
};

// The flow of one network while its maximum is sought.
struct qrn_capacity {
  const qrn_flownet *net;
  int64_t supply;       // kmax for every treated unit with an arc
  int64_t *trt_first;   // n_t + 1: the pairs of treated unit i are [trt_first[i], trt_first[i + 1])
  int64_t *slot_first;  // n_c + 1: the slots of control k are slots[slot_first[k] ...]
  int32_t *slot_used;   // n_c: how many of them hold a pair that sends control k a unit
  int64_t *slots;
  uint8_t *pair_flow;    // 0 or 1 per pair
  int64_t *from_source;  // n_t: units sent by treated unit i
  int64_t *trt_balance;  // n_t: units treated unit i passes to the balance node
  int64_t *ctl_balance;  // n_c: units control k passes to the balance node
  uint8_t *ctl_sink;     // n_c: 1 when control k passes a unit to the sink
  int64_t sink_flow, balance_flow, sink_cap, balance_cap, total;
  int32_t *level, *queue, *path_node;  // per node of the search
  int64_t *next_arc, *path_arc;
};

// Makes the index of the network; false after the host's out-of-memory message.
bool qrn_capacity_open(qrn_run *run, const qrn_flownet *net, qrn_capacity *cap);
void qrn_capacity_close(qrn_run *run, qrn_capacity *cap);
// The most units any flow within the capacities brings to the sink, whether or not it sends
// every supply.
int64_t qrn_capacity_most(qrn_capacity *cap);
// Whether some flow sends every supply and brings exactly n units to the sink.
bool qrn_capacity_carries(qrn_capacity *cap, int64_t n);

}  // extern "C"
