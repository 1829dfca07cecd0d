// What the size of a BY group's propensity score model tells the user before it is fitted:
// the columns of a wide design and the memory its fit takes, and a CLASS covariate that is
// an identifier (a level for every observation).
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/input.h"
#include "state/model.h"
#include "state/run.h"

extern "C" {

// Designs wider than this get the note on their columns and memory.
inline constexpr int32_t qrn_wide_design = 1000;

// The bytes of the fit's matrices for D design columns and blocks of perblock records: the
// larger of the cross-products' phase and the optimiser's (the packed Hessian, the work block
// and, with compact rows, a block's entries).
int64_t qrn_fit_bytes(int32_t D, int32_t perblock, int32_t compact);

// NOTE 1049/290 for a design of more than qrn_wide_design columns.
void qrn_note_wide_design(const qrn_group *group, int32_t perblock);

// WARNING 1049/291 for every CLASS covariate of the model with as many levels as the group has
// used observations; each raises the run's status to 4.
void qrn_warn_identifiers(const qrn_input *input, const qrn_model *model, const qrn_group *group, qrn_run *run);

}  // extern "C"
