// The row label of a two-level CLASS covariate. Its rows show the share of units at the first
// of its two levels (the indicator is 1 there), so the label names that level the way the
// treatment's labels do: "married = 0". It reads the input's variables and the displayed
// CLASS covariates with their level labels.
#pragma once

#include <cstdint>

#include "state/balance.h"
#include "state/input.h"

extern "C" {

// Writes the label of displayed CLASS covariate k of the group into out (room characters, not
// terminated) and returns its length: at most qrn_class_label_max.
int32_t qrn_class_label(const qrn_input *input, const qrn_balance *balance, int32_t k, char *out, int32_t room);

// The longest label covariate k can have in any group, from its formatted width.
int32_t qrn_class_label_width(const qrn_input *input, const qrn_balance *balance, int32_t k);

}  // extern "C"
