// What the balance tables share: the entries of the display list with their row labels, the
// sample rows a group shows, and cells that show any missing value as "_".
#pragma once

#include <cstdint>

#include "state/state.h"

extern "C" {

// The continuous entries of the display list (score, logit, covariates not left out of the
// group), each with its label put into row_var: visit(state, slot) per entry.
void qrn_each_display_value(qrn_state *state, void (*visit)(qrn_state *, int32_t, void *), void *context);
// The CLASS covariates displayed as one indicator, each with its label (name = level) put
// into row_var: visit(state, c).
void qrn_each_display_class(qrn_state *state, void (*visit)(qrn_state *, int32_t, void *), void *context);

// The label message of the group's Weighted row, or 0 when the group shows none.
int32_t qrn_weighted_label(const qrn_state *state);
// The samples a group shows, in table order (at most four): the block of samp.sample a row
// reads and the message of its label.
struct qrn_samplerow {
  int32_t block, label;
};
int32_t qrn_sample_rows(const qrn_state *state, qrn_samplerow *rows);
// Blanks row_sample and formats a sample label into it.
void qrn_sample_label(qrn_state *state, int32_t message);

}  // extern "C"
