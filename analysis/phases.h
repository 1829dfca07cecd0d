// The analysis phases of a BY group, in the order qrn_main calls them. Each phase takes only the
// records it reads and writes, is declared in a header of its own and is entered in the table
// below through a lambda (frame/phasetab.cpp). A non-zero result of a phase that can stop the
// group abandons it.
#pragma once

#include <cstdint>

#include "state/state.h"

extern "C" {

// The phases, and the leading tables, as the BY-group loop calls them: qrn_main runs the table qrn_phases points to,
// the real phases unless a test of the loop put a table of its own there.
struct qrn_phasetab {
  int32_t (*reset_group)(qrn_state *state);
  int32_t (*read_data)(qrn_state *state);
  int32_t (*levelize)(qrn_state *state);
  int32_t (*fit_psmodel)(qrn_state *state);
  int32_t (*compute_scores)(qrn_state *state);
  int32_t (*find_region)(qrn_state *state);
  int32_t (*sort_by_ps)(qrn_state *state);
  int32_t (*sort_by_obs)(qrn_state *state);
  int32_t (*split_groups)(qrn_state *state);
  int32_t (*form_strata)(qrn_state *state);
  int32_t (*mah_cov)(qrn_state *state);
  int32_t (*match)(qrn_state *state);
  int32_t (*matched_balance)(qrn_state *state);
  int32_t (*match_free)(qrn_state *state);
  int32_t (*strata_stats)(qrn_state *state);
  void (*std_diffs)(qrn_state *state);
  void (*strata_std_diffs)(qrn_state *state);
  // The tables written before the group's output group.
  void (*table_datainfo)(qrn_state *state);
  void (*table_empty)(qrn_state *state);
  void (*table_psinfo)(qrn_state *state);
  void (*table_matchinfo)(qrn_state *state, int32_t matched);
  void (*table_stratainfo)(qrn_state *state);
  // The balance tables of the group's output groups.
  void (*table_varinfo)(qrn_state *state);
  void (*table_stddiff)(qrn_state *state);
  void (*table_largestwgt)(qrn_state *state);
  void (*table_matchmost)(qrn_state *state);
  void (*table_stratavarinfo)(qrn_state *state);
  void (*table_stratastddiff)(qrn_state *state);
  // The graphs of the main output group and of the strata group.
  void (*plot_prep)(qrn_state *state);
  void (*plot_stddiff)(qrn_state *state);
  void (*plot_box)(qrn_state *state);
  int32_t (*plot_cdf)(qrn_state *state);
  void (*plot_bar)(qrn_state *state);
  void (*plot_cloud)(qrn_state *state);
  void (*plot_wgtcloud)(qrn_state *state);
  void (*plot_strata_stddiff)(qrn_state *state);
  void (*plot_strata_box)(qrn_state *state);
  int32_t (*plot_strata_cdf)(qrn_state *state);
  void (*plot_strata_bar)(qrn_state *state);
  void (*plot_strata_cloud)(qrn_state *state);
  // The group's output observations, written last.
  int32_t (*write_outdata)(qrn_state *state, int32_t matched, int32_t strata);
};

extern const qrn_phasetab qrn_phases_real;
extern const qrn_phasetab *qrn_phases;

}  // extern "C"
