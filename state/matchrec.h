// The match sets of one BY group: the arrays the driver loads and the methods fill, which the
// tables read afterwards. Set ids count from 1 in the order the sets are made; 0 marks an
// unmatched unit.
#pragma once

#include <cstdint>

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
  double *ctl_repwgt;  // n_c: REPLACE with K > 1
  int32_t nsets;
  double total_dist;
  int32_t pick_count;
  int32_t *pick_list;  // K entries: the controls picked for the current treated unit
  int32_t some_unmatched;
  int32_t flow_state;
  int32_t *ctl_inregion;  // n_c: 1 when control k lies in the support region (METHOD=OPTIMAL)
  int32_t n_region;       // treated units in the support region
  int32_t n_ctl_target;   // VARRATIO and FULL: the number N of controls to match
  int32_t n_paired;       // VARRATIO and FULL: treated units with an allowed pair, each to be matched
  int32_t k_used;         // OPTIMAL fixed ratio: K as matched, lowered to the region's controls; 0 otherwise
  int64_t arcs_held;      // the methods of the flow solver: the arcs of the last solve
  // Without REPLACE: links over the controls, entry k + 1 for control k (-1 and n_c are the
  // ends), to the nearest control above and below that is not yet in a set.
  int32_t *free_up, *free_down;
  // REPLACE: min(n_t, n_c) + 1 entries, label l at l - 1, the earlier label it merged into.
  int32_t *set_parent;
};

}  // extern "C"
