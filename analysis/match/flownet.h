// What the two solves of the variable-ratio and full matching network share (full.cpp on
// every allowed pair, full_priced.cpp on a part of them): the number of controls to match
// and the sets from the pairs that carry flow.
#pragma once

#include <cstdint>

#include "analysis/match/flowhost.h"
#include "state/group.h"
#include "state/mah.h"
#include "state/match.h"
#include "state/matchrec.h"
#include "state/run.h"
#include "state/streams.h"
#include "state/work.h"

// The number of controls to match, N, as it is lowered from the number asked: note 258 tells
// of each lowering, with the number asked and the number it is lowered to. Full matching
// raises it to the controls its sets hold where no sets of N controls as short were found:
// note 310 gives both numbers.
struct qrn_flowtarget {
  int64_t N = 0;
  int64_t asked = 0;
  void lower_to(qrn_run *run, int64_t most);
  void raise_to(qrn_run *run, int64_t matched);
};

// The options' target, lowered to the controls of the region and checked against the limits
// of the method: qrn_match_done, or qrn_match_none after the message that says why.
int32_t qrn_flowtarget_settle(const qrn_matchopts *match, const qrn_matchsets *sets, qrn_run *run,
                              qrn_flowtarget *target);

// What a treated unit passes to the balance node at most (its kmax less the controls it must
// take), and a control beyond the unit it passes to the sink.
int64_t qrn_flow_trt_spill(const qrn_matchopts *match);
int64_t qrn_flow_ctl_spill(const qrn_matchopts *match);

// What the progress line says of a solve: its round (0: the one solve of every pair), what it is
// doing, how many of the region's treated units it has priced (total 0: not counted) and the
// arcs held.
void qrn_flow_show(int32_t round, int32_t activity, int64_t done, int64_t total, int64_t arcs);

// The refusal of a network that cannot give every treated unit with an allowed pair its controls.
void qrn_flow_too_few(const qrn_matchsets *sets, qrn_run *run, int64_t with_arcs);

// Sorts the pairs by treated unit, then control; false after a memory failure (the host's
// message).
bool qrn_pairs_sort(qrn_run *run, qrn_pairarcs *pairs);

// The sets of the pairs that carry flow, in the order of their treated units and then controls:
// union-find over the units, numbered by first appearance. parent has room for 2 x (n_t + n_c).
void qrn_flow_sets(qrn_matchsets *sets, const qrn_pairarcs &carried, int32_t *parent);

// The matching on a part of the pairs (full_priced.cpp), where the host's solver starts
// again from its last basis and gives potentials: true with *result set, else false, having
// done nothing (nor said anything), so that every allowed pair is to be solved at once.
bool qrn_match_flow_priced(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                           qrn_mahdist *mah, qrn_run *run, int32_t *result);
