// The steps of option processing, in the files that hold them; options.cpp runs them in order.
#pragma once

#include "state/state.h"

extern "C" {

// Statements about data and the model (opt_data.cpp).
void qrn_opt_nodes(qrn_state *state);
void qrn_opt_region(qrn_state *state);
void qrn_opt_datasets(qrn_state *state);
void qrn_opt_varlists(qrn_state *state);
void qrn_opt_psdata(qrn_state *state);
void qrn_opt_numlist(qrn_state *state);
void qrn_opt_model(qrn_state *state);
void qrn_opt_design(qrn_state *state);

// Matching, strata, weights and the top lists (opt_match.cpp, opt_weight.cpp).
void qrn_opt_match(qrn_state *state);
void qrn_opt_order(qrn_state *state);
void qrn_opt_strata(qrn_state *state);
void qrn_opt_exact(qrn_state *state);
void qrn_opt_mah(qrn_state *state);
void qrn_opt_weightkind(qrn_state *state);
void qrn_opt_psweightkind(qrn_state *state);
void qrn_opt_toplists(qrn_state *state);

// Assessment, display lists, plots and the statistics vector (opt_assess.cpp, opt_plots.cpp,
// opt_vector.cpp).
void qrn_opt_display_alloc(qrn_state *state);
void qrn_opt_assess(qrn_state *state);
void qrn_opt_plots(qrn_state *state);
void qrn_opt_vector(qrn_state *state);

// The output manager, the input record, the work files and the table widths (opt_output.cpp).
void qrn_opt_sample_widths(qrn_state *state);
void qrn_opt_weight_width(qrn_state *state);
void qrn_opt_outmgr(qrn_state *state);
void qrn_opt_record(qrn_state *state);
void qrn_opt_workfiles(qrn_state *state);
void qrn_opt_info_widths(qrn_state *state);

// Option values that size arrays are refused above this.
inline constexpr double qrn_count_cap = 1000000.0;
// Refuses (message 300, failure 3000) a count option above the cap; true when it passes.
bool qrn_opt_count_ok(double value, const char *option);

}  // extern "C"
