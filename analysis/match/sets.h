// The routines that form the match sets of one BY group (state/matchrec.h), which the driver
// (matching.h) calls: the nearest-control search and the methods.
#pragma once

#include <cstdint>

#include "analysis/controlmatch.h"
#include "state/codes.h"
#include "state/group.h"
#include "state/mah.h"
#include "state/match.h"
#include "state/matchrec.h"
#include "state/run.h"
#include "state/streams.h"
#include "state/work.h"

extern "C" {

// Control k joined a set: the searches step over it from now on.
void qrn_control_taken(qrn_matchsets *sets, int32_t k);

// Results of the methods and the driver.
enum qrn_matchresult : int32_t {
  qrn_match_done = 0,
  qrn_match_nomem = 101,
  qrn_match_none = 102,
  qrn_match_short = 103,
  qrn_match_solver = 104,
  qrn_match_refused = 105,  // the network would not fit the step's memory (message 264 says so)
};

// The nearest available control of the treated unit in the treated view, or -1; dist gets
// its distance (the largest finite double when a search found none).
int32_t qrn_nearest_control(const qrn_matchopts *match, const qrn_streams *streams, const qrn_group *group,
                            const qrn_work *work, qrn_mahdist *mah, double *dist);
// Index of the score in ps[0..n) nearest to x under the tie rule.
int32_t qrn_nearest_ps(const qrn_matchopts *match, const qrn_streams *streams, double x, const double *ps, int32_t n);
// 0 with the window [first, last] of the controls within the caliper of x, clipped to the
// region (possibly empty); 1 when no control can lie within it.
int32_t qrn_caliper_window(const qrn_matchopts *match, const qrn_group *group, double x, const double *ps, int32_t n,
                           int32_t *first, int32_t *last);

// 0 with the distance between the treated unit in the view and control k; 1 when the pair
// is not allowed (another EXACT= class, or beyond the caliper).
int32_t qrn_pair_distance(const qrn_matchopts *match, const qrn_group *group, const qrn_work *work, qrn_mahdist *mah,
                          int32_t k, double *dist);
// 0 when the sets keep the form and limits of the solver method (variable ratio and full: every
// treated unit with an allowed pair in a set, the N controls to match in all), 1 otherwise.
int32_t qrn_check_flow_sets(const qrn_matchopts *match, const qrn_matchsets *sets);

// The methods: MATCH, ORDER= and the group's score window read; the group's match sets, the
// treated view, MAH's work arrays and, for the solver's methods, the run's pool and status written.
int32_t qrn_match_greedy(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                         qrn_mahdist *mah);
int32_t qrn_match_optimal(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                          qrn_mahdist *mah, qrn_run *run);
int32_t qrn_match_flow(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                       qrn_mahdist *mah, qrn_run *run);
int32_t qrn_match_replace(const qrn_matchopts *match, const qrn_streams *streams, qrn_group *group, qrn_work *work,
                          qrn_mahdist *mah);

// The clamped logit of the distances.
double qrn_clamped_logit(double x);

}  // extern "C"
