// Separation of the treated and control groups by the propensity-score model: the fit's
// estimates grow without bound while the scores of the separated observations approach 0 or
// 1. The fit's own tests see this only now and then (the optimiser stops on its convergence
// test once the separated observations weigh nothing in the Hessian), so the step warns from
// what it is sure of: fitted scores numerically 0 or 1, and levels of a CLASS effect of the
// model that hold observations of one group only.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/input.h"
#include "state/model.h"
#include "state/run.h"

extern "C" {

// Which groups the observations at each level of the model's CLASS main effects belong to, for
// a fitted model: cleared for the group's levels before levelization writes its records.
void qrn_level_groups_clear(const qrn_model *model, const qrn_input *input, qrn_group *group, qrn_run *run);
// One record of levelization: its level indexes, its group, and its WEIGHT x FREQ (a record
// that weighs nothing in the fit separates nothing).
void qrn_level_groups_add(const qrn_model *model, qrn_group *group, const int32_t *levels, bool treated, double weight);

// After scoring: warning 1049/320 with the observations whose fitted score is within 1.11E-10
// of 0 or 1, and warnings 321 to 324 with the levels that hold one group only; each raises the
// status to 4.
void qrn_warn_separation(const qrn_model *model, const qrn_group *group, int64_t extreme, qrn_run *run);

}  // extern "C"
