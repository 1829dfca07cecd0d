// A hash index of an effect chain keyed by the effect's canonical member lists and kind, so
// that the duplicate search of ADDEFF costs O(1) per effect instead of a walk of the chain.
#pragma once

#include "levels/effparse.h"

extern "C" {

// The chain effect equal to effect (by zeffcmp outside a CONTRAST statement), or null. *index
// is made from the chain at head on first use; *position is the equal effect's place in the
// chain, or the chain's length when there is none.
zeffspec *zeffindexfind(void **index, zeffspec *head, const zeffspec *effect, double *position);

// Records an effect just appended to the chain.
void zeffindexadd(void **index, zeffspec *effect);

}  // extern "C"
