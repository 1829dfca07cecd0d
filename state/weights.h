// PSWEIGHT and ASSESS WEIGHT=: the weights, and the top-weight lists with the ID variables
// their rows show.
#pragma once

#include <cstdint>

#include "state/accum.h"
#include "state/texts.h"

extern "C" {

struct qrn_weights {
  int32_t wgtcode;               // qrn_wgtkind
  int32_t stratumwgt;            // with strata: 1 TOTAL, 2 TREATED
  int32_t stabilize;             // 1 stabilized ATE weights
  int32_t asswgtgiven;           // 1 when ASSESS gave WEIGHT=, which PSWEIGHT then overrides
  int32_t assnlwgiven;           // 1 when ASSESS gave NLARGESTWGT=
  int32_t assnmmgiven;           // 1 when ASSESS gave NMATCHMOST=
  int32_t assswgiven;            // 1 when ASSESS gave a stratum weight
  int32_t nlargest, nmatchmost;  // rows of the largest-weight and most-matched tables
  qrn_toplist toplist;           // the observations of those tables
  int32_t *idtypes;              // per ID variable: 1 numeric, 2 character
  int32_t *idoffsets;            // per ID variable its place in the text block, then the block's length
  int32_t *idwidths;             // per ID variable: its width in the text block
  qrn_idname *idnames;           // per ID variable: its name
  int32_t idtextlen;             // length of the ID text block, a multiple of 8
  char *idtext1, *idtext2;       // ID text blocks: the input record's (and treated row's), the control row's
  double *idnum1, *idnum2;       // ID numbers of the same two
};

}  // extern "C"
