// What optimal, variable-ratio and full matching share when they solve on a part of the
// allowed pairs: a start of each treated unit's nearest controls and its controls in a largest
// matching, costs on the grid of the solver's cost unit, and the pricing of every pair not held
// by the node potentials of the last solve (docs/architecture.md, "Optimal matching on a part
// of the pairs").
#pragma once

#include <cstdint>

#include "analysis/match/flowhost.h"
#include "analysis/match/mahbound.h"
#include "state/group.h"
#include "state/mah.h"
#include "state/match.h"
#include "state/run.h"
#include "state/streams.h"
#include "state/work.h"

// The state of one problem while it is solved.
struct qrn_priced {
  int64_t K = 1, n_t = 0, n_c = 0, n_cr = 0;  // K: the most controls a treated unit takes
  qrn_pairarcs pairs;                         // the pairs the arc set holds, by treated unit at first
  int32_t *trt_has = nullptr;                 // n_t: 1 when the unit has an allowed pair
  int32_t *ctl_has = nullptr;                 // n_c: 1 when the control is in a pair held
  int64_t c_t = 0;                            // treated units with an allowed pair
  double largest = 0;                         // a bound on the distance of every allowed pair
  double *scale = nullptr;                    // the walks' scores of the controls (qrn_walk_scale_open)
  double *point = nullptr;                    // n_t: the treated units' scores on the same scale (PS and LPS)
  double grid = 0;                            // the solver's cost unit, to which the scores go for the costs
  uint8_t *trt_rows = nullptr;                // n_t: the treated records, which the walks of every thread read
  qrn_mahbound *bound = nullptr;              // the Mahalanobis distance's bounds; null without them
  int32_t threads = 1;                        // the threads the walks are split over (THREADS, CPUCOUNT)
  bool show_progress = false;                 // the pricing counts the treated units priced (qvprogress_add)
  bool greedy_start = false;      // the start holds the greedy matching, whose flow the first solve starts from
  int64_t *start_pair = nullptr;  // the pairs held of the start's matching (greedy)
  int32_t *start_copy = nullptr;  // and the copy of their treated unit each joins
  int64_t n_start = 0;
};

// The arrays of a problem of the matching sets; false after the host's message.
bool qrn_priced_open(const qrn_group *group, qrn_run *run, qrn_priced *p);
void qrn_priced_close(qrn_run *run, qrn_priced *p);

bool qrn_pairs_append(qrn_run *run, qrn_pairarcs *arcs, int32_t i, int32_t k, double d);

// Each treated unit's 2K + 3 nearest allowed controls (fewer when it has fewer) and its
// controls in a largest matching (seed.h), the unit's flags and the bound on the
// distances of its pairs (for the Mahalanobis distance, where it can be bounded, from the
// bounds of mahbound.h); the walks split over the threads as in the pricing. False
// after a memory failure.
bool qrn_priced_start(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                      qrn_mahdist *mah, qrn_run *run, qrn_priced *p);

// For PS and LPS: the grid of the solver's cost unit for the whole problem (host/flow.h,
// qvf_whole) of that many nodes and pairs, with the held pairs' costs moved onto it.
void qrn_priced_to_grid(qrn_priced *p, int64_t nodes, int64_t pairs);

// A pair's own distance (not on the grid) from its ends' scores; PS and LPS only.
double qrn_priced_distance(const qrn_priced &p, int32_t i, int32_t k);

// The pairs not held whose reduced cost cost + trt_pi[i] - ctl_pi[k] is negative, at most a few
// of the most negative per treated unit, added to those held; their number, or -1 after a
// memory failure. ctl_pi of a control not held is the least potential that prices its own arcs
// at 0 or more. The walks are split over the threads by treated unit and their pairs joined in
// the units' order, so the pairs added do not depend on the threads.
int64_t qrn_priced_add(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                       qrn_mahdist *mah, qrn_run *run, qrn_priced *p, const int64_t *trt_pi, const int64_t *ctl_pi,
                       double scale);
