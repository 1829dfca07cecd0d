// Constructed effects from the step's EFFECT statements. QUARNEL's grammar has no EFFECT
// statement: the passes find none, make no arrays, and the design has no constructed effects.
#include <cstring>

#include "frame/services.h"
#include "host/failure.h"
#include "levels/design.h"
#include "levels/effintern.h"

extern "C" {

int32_t zcefread(zdesinfo *d, void *) {
  zparsectl *ctl = zeffctl();
  int32_t statements = 0;
  for (const qvstmt *s = ctl != nullptr ? ctl->first : nullptr; s != nullptr; s = s->next) {
    if (std::memcmp(s->name, "EFFECT ", 7) == 0) ++statements;
  }
  d->ncef = 0;
  d->cefs = nullptr;
  d->cefstmt = nullptr;
  d->nlookup = 0;
  d->lookups = nullptr;
  if (statements == 0) return 0;
  qvbug("constructed effects of EFFECT statements are not available");
  d->severity = qvrc_usrerr;
  return 1;
}

}  // extern "C"
