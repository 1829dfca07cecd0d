// Locations and scales of standardised polynomials.
#include "design/constructed/cefpolystd.h"

#include <cmath>

#include "base/messages.h"
#include "base/services.h"
#include "design/constructed/cefopt.h"

extern "C" {

int32_t zpolstd(zdesinfo *d, zcef *cef) {
  zcefpoly *p = cef->poly;
  if (cef->kind != zcef_polynomial || p == nullptr || cef->cefrepeat || p->pstdmode == 0) return 0;
  const bool means = p->pstdmode == 1 || p->pstdmode == 3;
  const bool scales = p->pstdmode == 2 || p->pstdmode == 3;
  const char *name = cef->stmtname != nullptr ? cef->stmtname : cef->name;
  const int32_t namelen = cef->stmtname != nullptr ? cef->stmtnamelen : cef->namelen;
  for (int32_t i = 0; i < p->pnvars; ++i) {
    const int32_t v = p->pvars[i];
    const zcontvar &var = d->vars[v];
    // Method 3 needs no sums and sets both location and scale whichever mode was asked for.
    if (p->pstdmeth == 3) {
      p->ploc[i] = var.centre;
      // A variable with a single value has half-range 0. The scale 1 avoids dividing by it.
      p->pscale[i] = var.halfrange == 0 ? 1 : var.halfrange;
      continue;
    }
    const zcefstats *r = p->pstdmeth == 1 ? d->polystd1 : p->pstdmeth == 2 ? d->polystd2 : nullptr;
    if (r == nullptr) continue;
    if (means) {
      if (r->sumwgt == 0) {
        qvmsg(qvcat_effects, msg_effect_polynomial_not_centred, namelen, name);
        return 4;
      }
      // The centre is added back because the sums are of values taken from it. With sum1 = 6,
      // sumwgt = 3 and centre = 10 the location is 12.
      p->ploc[i] = r->sum1[v] / r->sumwgt + var.centre;
    }
    if (scales) {
      if (r->sumfreq < 2) {
        qvmsg(qvcat_effects, msg_effect_polynomial_not_scaled, namelen, name);
        return 4;
      }
      // The corrected sum of squares over sumfreq - 1, which the test above keeps from being zero.
      // With sum1 = 0, sum2 = 8 and both totals 3, sd is 2.
      const double sd = std::sqrt((r->sum2[v] - r->sum1[v] * r->sum1[v] / r->sumwgt) / (r->sumfreq - 1));
      p->pscale[i] = sd == 0 ? 1 : sd;
    }
  }
  return 0;
}

}  // extern "C"
