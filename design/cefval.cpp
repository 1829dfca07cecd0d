// The constructed-effect kinds compute their values in the constructed-effect code, which
// this module does not have yet; no statement of this procedure makes a constructed effect.
// Until then an effect keeps the values its maker left in it.
#include "design/cefval.h"

extern "C" {

void zcefval(zdesctx *, zcef *cef) { cef->evaluated = 1; }

}  // extern "C"
