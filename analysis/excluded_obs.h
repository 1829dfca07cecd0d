// The observations of a BY group that the read phase leaves out for a missing value: per
// variable whose missing value excludes an observation, how many of them it excluded and the
// first of them, and the notes that tell of them after the group is read.
#pragma once

#include <cstdint>

#include "state/group.h"
#include "state/input.h"
#include "state/model.h"
#include "state/run.h"

extern "C" {

// One variable's exclusions in the group: every excluded observation with its value missing
// counts, also one that another variable's missing value excludes too.
struct qrn_exclusion {
  int64_t count;
  double first[3];  // observation numbers in the group, the first `count` of them at most
};

// The variables, in the order the read phase tests them: the PSDATA score variable, the
// numeric variables the analysis needs, the numeric CLASS variables, the character ones.
int32_t qrn_exclusion_vars(const qrn_model *model, const qrn_input *input);
// The variable number of variable k of that order; 0 for the score variable without PSDATA.
int32_t qrn_exclusion_varnum(const qrn_model *model, const qrn_input *input, int32_t k);

// Clears the group's counts; the first exclusion of the run takes their block from its pool.
void qrn_exclusions_clear(const qrn_model *model, const qrn_input *input, qrn_group *group);
// Observation obs, excluded, has variable k missing.
void qrn_exclusion_add(const qrn_model *model, const qrn_input *input, qrn_group *group, qrn_run *run, int32_t k,
                       double obs);

// After the group is read: how many of the observations read were not used, then per variable
// how many it excluded, with the first observation numbers. Nothing when all were used.
void qrn_note_exclusions(const qrn_model *model, const qrn_input *input, const qrn_group *group, int64_t read,
                         int64_t used);

}  // extern "C"
