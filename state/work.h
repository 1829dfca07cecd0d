// The input record as it is read, the work files and their record views.
#pragma once

#include <cstdint>

#include "state/workrec.h"

extern "C" {

struct qrn_work {
  void *recmap;                                       // the map of the input data set's variables onto the fields below
  double *numdata;                                    // the numeric analysis variables of the record
  double *clsnumdata;                                 // the numeric CLASS variables
  char *clsfmt;                                       // the formatted CLASS values, one after another
  char *clsraw;                                       // the raw values of the character CLASS variables
  double freqvalue, weightvalue;                      // FREQ and WEIGHT of the record, 1 without them
  double psvalue;                                     // the PS= or LPS= value of the record
  void *uf[qrn_uf_count];                             // the work files
  qrn_recview dataview, voutview, trtview, cntlview;  // their record layouts
  qrn_recview lregview;                               // laid out per group: the design width follows the group's levels
  uint32_t lregcap;                                   // length of lregview's buffer
  double *designrow;                                  // the dense design row of a record written in compact form
  int32_t designrowcap;                               // its length in doubles
};

}  // extern "C"
