// The run: its two pools, the phase table and the statement nodes, set up before the options
// are read, and the largest severity met so far.
#pragma once

#include <cstdint>

#include "host/hostrec.h"
#include "host/parse.h"

extern "C" {

struct qrn_phasetab;  // the analysis phases the BY-group loop calls

struct qrn_run {
  const qrn_phasetab *phases;    // the analysis phases of a group
  zpool *pool;                   // first pool of the run
  zpool *pool2;                  // second pool; also the design context's data-source pool
  int32_t status;                // largest severity met: 0, 4 after a warning, 112 after a stopped group
  qvstmt *mainnode;              // PROC and the simple statements
  qvstmt *modelnode;             // the PSMODEL node, or null
  qvstmt *outnode;               // the OUTPUT node, or null
  int32_t colwidth1, colwidth2;  // room of the treatment name (12) and of a level (18) in a label
};

}  // extern "C"
