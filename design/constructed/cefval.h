// The current values of constructed effects for the observation a design pass holds, and the
// library's look-ups over constructed members: column-to-level tables, the columns an
// observation switches on, and columns found from formatted values.
#pragma once

#include "design/record/desctx.h"

extern "C" {

// Fills the values of cef (or of its owner, whose number counts in the context's design) for
// the current observation. A computed owner is marked evaluated; zdesrow clears the marks.
void zcefval(zdesctx *ctx, zcef *cef);

// Column-to-level tables of multimember and collection effects (in levmaps): 0, or 1 when a
// table would be empty or could not be had. A null pool means the host's second pool.
int32_t zcefidx(zpool *pool, zdesinfo *design);

// The columns the current observation switches on: their number, or -1 for a kind without
// such a list or a lookup without a level. seen: one byte per column of the effect.
int32_t zcefact(zdesctx *ctx, zcef *cef, int32_t *columns, uint8_t *seen);

// The column (constructed member component) or level combination (component = number of
// constructed members) that formatted texts name; -1 when none.
int32_t zeffvalfind(const zeffect *effect, int32_t component, const char *const *texts, int32_t count);

// How many texts identify one level of an effect.
int32_t zeffnvals(const zeffect *effect);

// The parts of zcefval by kind, writing into the target's values.
void zcefspline(const zdesctx *ctx, const zcef *cef, double *v);
void zcefpolyval(const zdesctx *ctx, const zcef *cef, double *v);

}  // extern "C"
