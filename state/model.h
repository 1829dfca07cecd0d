// PSDATA or PSMODEL: where the scores come from, the model variables and the model's design.
#pragma once

#include <cstdint>

#include "design/record/design.h"

extern "C" {

struct qrn_model {
  int32_t psdata;       // 1 when the scores come from the input data
  int32_t pssource;     // 0 fitted, 100 the PS= variable, 101 the LPS= variable
  int32_t *pslist;      // the PS= or LPS= variable
  int32_t nmodelnum;    // continuous model variables
  int32_t nnum;         // numeric analysis variables: the model's, then the added ones
  int32_t *numlist;     // the numeric analysis variables
  int32_t nexact;       // EXACT= variables
  int32_t *exactlist;   // the EXACT= variables
  int32_t *exactindex;  // their positions in the CLASS list
  zdesinfo desinfo;     // the model's design: its classes, levels and columns
};

}  // extern "C"
