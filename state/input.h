// The data sets and the variable lists of PROC, OUTPUT, BY, FREQ, WEIGHT, ID and CLASS, and the
// treatment variable with its levels' labels.
#pragma once

#include <cstdint>

#include "state/texts.h"

extern "C" {

struct qrn_input {
  void *inds;                       // the input data set
  void *outds;                      // the OUTPUT data set, or null
  int32_t outobs;                   // qrn_outobs
  qrn_dsname indsname, outdsname;   // their names as the host gives them
  int32_t nvars;                    // input variables kept for the output data set
  int32_t *varlist;                 // their variable numbers
  int32_t nfreq, nweight;           // variables of FREQ and WEIGHT
  int32_t *freqlist, *weightlist;   // the FREQ and WEIGHT variables
  int32_t nid;                      // ID variables; 0 when no table shows them
  int32_t *idlist;                  // the ID variables
  int32_t *treatlist;               // the treatment variable (PSMODEL or PSDATA TREATVAR=)
  int16_t treatnamelen;             // length of the treatment variable's name
  char treatname[32];               // the treatment variable's name
  int32_t treatindex;               // position of the treatment variable in the CLASS list
  int32_t treatedsel;               // 0 first level, -1 last, 1 the TREATED= text
  int32_t treatedgiven;             // 1 when TREATED= chose the level, 0 for the default
  qrn_lblbuf treatednoted;          // the treated level a note named last; empty before the first
  qrn_lblbuf labels[6];             // group labels 0-1, level values 4-5; option processing puts TREATED= in 4
  int32_t ncls, nclschar, nclsnum;  // CLASS variables: all, character, numeric
  int32_t *clslist, *clscharlist, *clsnumlist;  // the same three lists
  int32_t *clsoffsets, *clswidths;              // per CLASS variable: place and width of its formatted value
  int32_t *rawoffsets, *rawlengths;             // per character CLASS variable: place and length of its raw value
};

}  // extern "C"
