// The match sets of one BY group and the routines that form them: the arrays the driver loads
// and the methods fill, the nearest-control search and the greedy methods. Set ids count from
// 1 in the order the sets are made; 0 marks an unmatched unit.
#pragma once

#include <cstdint>

#include "frame/state.h"

extern "C" {

struct qrn_matchsets {
  int32_t n_t, n_c, n_e, m;  // treated and control records, EXACT= variables, MAH length
  double *ctl_ps;            // n_c, ascending
  double *ctl_exact;         // n_c x n_e
  double *ctl_mah;           // n_c x m
  int32_t *trt_setid;        // n_t, by position in QRNTREAT while a method runs
  int32_t *ctl_setid;        // n_c
  int32_t *set_ntrt;         // min(n_t, n_c) + 1, set s at s - 1
  int32_t *set_nctl;
  double *ctl_repwgt;        // n_c: REPLACE with K > 1
  int32_t nsets;
  double total_dist;
  int32_t pick_count;
  int32_t *pick_list;        // K entries: the controls picked for the current treated unit
  int32_t some_unmatched;
  int32_t flow_state;
  int32_t *ctl_inregion;     // n_c: 1 when control k lies in the support region
  int32_t n_region;          // treated units in the support region
  int32_t n_ctl_target;      // VARRATIO and FULL: the number N of controls to match
  // Without REPLACE: links over the controls, entry k + 1 for control k (-1 and n_c are the
  // ends), to the nearest control above and below that is not yet in a set.
  int32_t *free_up, *free_down;
  // REPLACE: min(n_t, n_c) + 1 entries, label l at l - 1, the earlier label it merged into.
  int32_t *set_parent;
};

// Control k joined a set: the searches step over it from now on.
void qrn_control_taken(qrn_matchsets *sets, int32_t k);

// Results of the methods and the driver.
enum qrn_matchresult : int32_t {
  qrn_match_done = 0, qrn_match_nomem = 101, qrn_match_none = 102, qrn_match_short = 103,
  qrn_match_solver = 104,
};

// The nearest available control of the treated unit in the treated view, or -1; dist gets
// its distance (the largest finite double when a search found none).
int32_t qrn_nearest_control(qrn_state *state, double *dist);
// Index of the score in ps[0..n) nearest to x under the tie rule.
int32_t qrn_nearest_ps(const qrn_state *state, double x, const double *ps, int32_t n);
// 0 with the window [first, last] of the controls within the caliper of x, clipped to the
// region (possibly empty); 1 when no control can lie within it.
int32_t qrn_caliper_window(const qrn_state *state, double x, const double *ps, int32_t n, int32_t *first,
                           int32_t *last);

// 0 with the distance between the treated unit in the view and control k; 1 when the pair
// is not allowed (another EXACT= class, or beyond the caliper).
int32_t qrn_pair_distance(qrn_state *state, int32_t k, double *dist);
// 0 when the sets keep the limits of the solver method, 1 otherwise.
int32_t qrn_check_flow_sets(qrn_state *state);

int32_t qrn_match_greedy(qrn_state *state);
int32_t qrn_match_optimal(qrn_state *state);
int32_t qrn_match_flow(qrn_state *state);
int32_t qrn_match_replace(qrn_state *state);

// The clamped logit of the distances.
double qrn_clamped_logit(double x);

}  // extern "C"
