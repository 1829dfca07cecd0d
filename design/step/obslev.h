// The current observation of a design pass in the form the design row and the combination
// scans read: fetched through the context's callbacks, CLASS values turned into level indexes,
// continuous values standardised, each effect's product of continuous members and, without
// full rank, the row of its level combination. The result tells what was unusable.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

// Bits of the result; 0 is a fully usable observation.
enum zobsflags : uint32_t {
  zobs_badwgt = 0x01,    // a weight or frequency asked for is missing or not positive
  zobs_missing = 0x02,   // a value the model needs is missing
  zobs_badresp = 0x04,   // a response is missing or not a level
  zobs_newlev = 0x08,    // a CLASS value that is not a level (never withdrawn)
  zobs_contmiss = 0x10,  // a continuous value is missing
  zobs_nocode = 0x20,    // the observation cannot be coded into the design
  zobs_mmnone = 0x40,    // a multimember effect enters with all its columns 0
};

// y: one double per response, or null; w, f: places for the weight and the frequency, or null.
uint32_t zobslev(zdesctx *ctx, double *y, double *w, double *f);

// The design's mask of the CLASS entries the model uses, made now if it is not yet: contexts that
// share the design and run side by side need it made before, as zobslev makes it on first need.
const char *zobsusemask(zdesctx *ctx);

// The current levels of the design's lookup effects (once their tables are built); 0x02 for
// a lookup the observation gives no level.
uint32_t zobslkp(zdesctx *ctx);

}  // extern "C"
