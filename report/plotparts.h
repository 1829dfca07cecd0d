// The parts the plot drivers make each graph from. A distribution plot at position p (a
// covariate of the display list for p below their count, then the score, then its logit)
// is a data object with its dynamic variables and columns, then its rows, sent and rendered;
// the bar chart's rows are those of one displayed CLASS covariate j.
#pragma once

#include <cstdint>

#include "state/state.h"

extern "C" {

// Binds the covariate's BarPhnt, sends its bars for every sample group and renders; 0.
int32_t qrn_plot_bar_rows(qrn_state *state, int32_t j);

// Create and define the data object of position p, kept in its plot data slot, with the
// graph description in row_desc and wid_desc.
void qrn_plot_box_data(qrn_state *state, int32_t p);
void qrn_plot_strata_box_data(qrn_state *state, int32_t p);
void qrn_plot_cdf_data(qrn_state *state, int32_t p);
void qrn_plot_strata_cdf_data(qrn_state *state, int32_t p);
void qrn_plot_cloud_data(qrn_state *state, int32_t p);
void qrn_plot_strata_cloud_data(qrn_state *state, int32_t p);

// Bind the data object of position p, send its rows, end them, unbind and render.
void qrn_plot_box_rows(qrn_state *state, int32_t p);
void qrn_plot_strata_box_rows(qrn_state *state, int32_t p);
void qrn_plot_cloud_rows(qrn_state *state, int32_t p);
void qrn_plot_strata_cloud_rows(qrn_state *state, int32_t p);
// The same after the sorts the curves need; 1 when a sort failed (the rows are ended and
// the object unbound), else 0.
int32_t qrn_plot_cdf_rows(qrn_state *state, int32_t p);
int32_t qrn_plot_strata_cdf_rows(qrn_state *state, int32_t p);

}  // extern "C"
