// The effect trace asked for with DEBUG=SEM: one parsed effect, its name and member lists,
// written to the log line by line.
#include "base/services.h"
#include "levels/effintern.h"

namespace {

void dump_list(const char *label, int32_t n, const int32_t *entries) {
  qvlogtext(label, -1, 0);
  for (int32_t i = 0; i < n; ++i) qvlogint(entries[i], 5, -1);
  qvlogeol();
}

}  // namespace

extern "C" {

void zeffdump(const zeffspec *effect) {
  qvlogeol();
  qvlogtext("Effect ", -1, 5);
  if (effect->name != nullptr) qvlogtext(effect->name, effect->namelen, 0);
  qvlogtext(": ", -1, 0);
  if (effect->kind == zeff_allparms) qvlogtext("ALL_PARMS", -1, 0);
  if (effect->kind == zeff_respctx) qvlogtext("_RESPONSE_", -1, 0);
  qvlogeol();
  dump_list(" Cont  vars:", effect->ncont, effect->cont);
  dump_list(" Cross vars:", effect->ncross, effect->cross);
  dump_list(" Nest  vars:", effect->nnest, effect->nest);
  dump_list(" Nestv vars:", effect->nnestv, effect->nestv);
  if (effect->nvalues > 0) {
    qvlogtext(" Nestv values:", -1, 0);
    for (int32_t i = 0; i < effect->nvalues; ++i) qvlogtext(effect->values[i].text, 16, 0);
    qvlogeol();
  }
}

}  // extern "C"
