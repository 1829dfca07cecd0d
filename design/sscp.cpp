// The computing entries of the cross-products record.
#include "design/sscp.h"

#include "design/readers.h"

extern "C" {

// Answers null for every cross-products request and registers these routines in a fit record, so
// its function slots are filled even though no matrix is made.
void *zsscpbld(zdesctx *) { return nullptr; }
void *zsscpchol(zdesctx *) { return nullptr; }
void *zsscpest(zdesctx *) { return nullptr; }
void *zsscperr(zdesctx *) { return nullptr; }
void *zsscptot(zdesctx *) { return nullptr; }
void *zsscptest(zdesctx *, void *, int32_t, const char *) { return nullptr; }

int32_t zsscpinit(zfitrec *r) {
  // zentry reads the host's task handle, so qrn_host must be set before this runs.
  r->bldfn = zentry(reinterpret_cast<void *>(&zsscpbld));
  r->cholfn = zentry(reinterpret_cast<void *>(&zsscpchol));
  r->estfn = zentry(reinterpret_cast<void *>(&zsscpest));
  r->errfn = zentry(reinterpret_cast<void *>(&zsscperr));
  r->totfn = zentry(reinterpret_cast<void *>(&zsscptot));
  r->testfn = zentry(reinterpret_cast<void *>(&zsscptest));
  return 0;
}

}  // extern "C"
