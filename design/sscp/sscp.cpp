// The entries of the cross-products record, made once the design is prepared.
#include "design/sscp/sscp.h"

#include "design/readers/readers.h"

extern "C" {

int32_t zsscpinit(zfitrec *r) {
  r->bldfn = zentry(reinterpret_cast<void *>(&zsscpbld));
  r->cholfn = zentry(reinterpret_cast<void *>(&zsscpchol));
  r->estfn = zentry(reinterpret_cast<void *>(&zsscpest));
  r->errfn = zentry(reinterpret_cast<void *>(&zsscperr));
  r->totfn = zentry(reinterpret_cast<void *>(&zsscptot));
  r->testfn = zentry(reinterpret_cast<void *>(&zsscptest));
  return 0;
}

}  // extern "C"
