// ASSESS: the displayed covariates, the rows of the balance tables and the balance options.
#pragma once

#include <cstdint>

#include "state/texts.h"

extern "C" {

struct qrn_balance {
  int32_t assess;          // 1 with an ASSESS statement
  int32_t allcov;          // 1 with ALLCOV: every design entry is assessed
  int32_t ncontdisp;       // displayed continuous covariates
  int32_t *contdisplist;   // their variables
  int32_t *contdispindex;  // per displayed covariate: numeric-list position, then its vector position
  int32_t nclsdisp;        // displayed CLASS covariates
  int32_t nclsshown;       // those shown in the tables and bar charts
  int32_t *clsdisplist;    // their variables
  int32_t *clsdispindex;   // their positions in the CLASS list
  qrn_lblbuf *clslabels1, *clslabels2, *clslabels3;  // per displayed CLASS covariate
  int32_t psshown;                                   // 1 shown, -1 carried as a hidden row
  int32_t lpsshown;                                  // 1 when LPS is a row of the balance tables
  int32_t nrows;                                     // rows of the balance tables
  int32_t nonumrows;                                 // 1 when no row is numeric: no score and no continuous covariate
  int32_t namewidth;                                 // width of the variable column: names at most 20, CLASS labels 39
  int32_t allobsno;                // 1 the standardized differences divide by the sample's own deviation
  int32_t stddevtreated;           // 1 the deviation of the treated group alone
  int32_t stddiffreq, varinforeq;  // 1 when the std-diff and variable-info tables are asked for
  int32_t stdbinvar;               // 1 the variances of binary covariates follow from their proportions
};

}  // extern "C"
