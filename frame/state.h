// The procedure state of one run, kept in qrn_main's frame and passed to every phase. It holds
// what the set-up and the parse fill in so far; option processing completes it.
#pragma once

#include <cstdint>

#include "host/hostrec.h"
#include "host/parse.h"

extern "C" {

struct qrn_state {
  // Run handles.
  zpool *pool;          // first pool of the run (block size 1,024, flags 0x1002)
  zpool *pool2;         // second pool, same settings
  int32_t status;       // largest severity met: 0, 4 after a warning, 112 after a stopped step
  int32_t psdata;       // 1 when the scores come from the input data
  qvstmt *mainnode;     // the main node: PROC and the simple statements
  qvstmt *modelnode;    // the PSMODEL node, or null
  qvstmt *outnode;      // the OUTPUT node, or null
  int32_t pssource;     // 0 fitted by the model, 100 the PS= variable, 101 the LPS= variable
  // Element sizes of the arrays, and the width limits of the group labels.
  int32_t intsize, intsize2, dblsize, dblsize2;
  int32_t colwidth1, colwidth2;
};

}  // extern "C"
