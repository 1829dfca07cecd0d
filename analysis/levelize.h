// The levelization phase's parts: the callbacks through which the design library reads the
// group's QRNDATA records, and the treated level, group labels and two-level covariates.
#pragma once

#include <cstdint>

#include "state/state.h"

extern "C" {

int32_t qrn_data_rewind(zdesctx *ctx);                            // 0
int32_t qrn_data_next(zdesctx *ctx);                              // 1 while a record is current
int32_t qrn_data_supply(zdesctx *ctx, const char *letters, ...);  // 1

// Which of the treatment's two levels is treated; 1 after message 227 when TREATED= names
// neither.
int32_t qrn_treated_level(qrn_state *state);
// The treated and control labels, cut to fit.
void qrn_group_labels(qrn_state *state);
// The displayed CLASS covariates with two levels in the group, and their level labels.
void qrn_binary_covariates(qrn_state *state);

}  // extern "C"
