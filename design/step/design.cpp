// Building a design record from the parsed statements: the numeric and CLASS entries from the
// main statement node's variable lists, the constructed effects of the step's EFFECT
// statements, and the model effects from a statement's effect list, the intercept first.
#include "design/record/design.h"

#include "base/globals.h"
#include "base/services.h"
#include "host/failure.h"
#include "levels/clswidth.h"
#include "levels/effintern.h"

namespace {

void *zeroed_array(int32_t n, int64_t size) {
  if (n <= 0) return nullptr;
  zpool *pool = qrn_host->hostpool;
  void *b = pool->alloc(pool, n * size, zpool_zeroed);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// The variable numbers of a slot of the main node; none for slot -1.
const int32_t *slot_list(const qvstmt *main, int32_t slot, int32_t *count) {
  *count = 0;
  if (slot == -1) return nullptr;
  const qvstmtslot *s = zeffslot(const_cast<qvstmt *>(main), slot);
  if (s == nullptr || s->data == nullptr || s->n.count <= 0) return nullptr;
  *count = s->n.count;
  return static_cast<const int32_t *>(s->data);
}

// The host's descriptor of a listed variable, carrying the list's variable number.
qvvardesc *listed_descriptor(void *dataset, int32_t varnum) {
  qvvardesc *desc = nullptr;
  qvvarinfo(dataset, varnum, &desc);
  if (desc != nullptr) desc->varnum = varnum;
  return desc;
}

void numeric_entries(zdesinfo *d, void *dataset, const qvstmt *main, int32_t slot) {
  int32_t n = 0;
  const int32_t *list = slot_list(main, slot, &n);
  const int32_t extra = d->provider != nullptr ? d->provider->nvars : 0;
  d->nvars = n + extra;
  d->vars = static_cast<zcontvar *>(zeroed_array(d->nvars, sizeof(zcontvar)));
  for (int32_t i = 0; i < n; ++i) d->vars[i].desc = listed_descriptor(dataset, list[i]);
  for (int32_t j = 0; j < extra; ++j) {
    int32_t status = 0;
    d->provider->fill(d->provider->varctx, dataset, &d->vars[n + j], &status);
  }
}

void class_entries(zdesinfo *d, void *dataset, const qvstmt *main, int32_t slot) {
  int32_t n = 0;
  const int32_t *list = slot_list(main, slot, &n);
  if (n > 0) qvfmtsync(dataset, 70, list, n);
  const int32_t extra = d->provider != nullptr ? d->provider->nclass : 0;
  d->nclass = n + extra;
  d->classes = static_cast<zclsvar *>(zeroed_array(d->nclass, sizeof(zclsvar)));
  d->maxwidth = d->sumwidth = 0;
  for (int32_t i = 0; i < d->nclass; ++i) {
    zclsvar &c = d->classes[i];
    c.order = 'U';
    c.param = d->defparam;
    c.missing = d->defmissing;
    c.ref = d->defref;
    c.descending = d->defdesc;
    c.cprefix = c.lprefix = -1;
    if (i < n) {
      c.desc = listed_descriptor(dataset, list[i]);
    } else {
      int32_t status = 0;
      d->provider->fill(d->provider->clsctx, dataset, &c, &status);
    }
    c.width = zclswidth(c.desc, d->widthrule);
    c.rowoff = d->sumwidth;
    d->sumwidth += c.width;
    if (c.width > d->maxwidth) d->maxwidth = c.width;
  }
}

}  // namespace

extern "C" {

int32_t zdesign(zdesinfo *d, void *dataset, int32_t numslot, int32_t clsslot, qvstmt *stmt, int32_t effslot,
                int32_t noint, int32_t fullrank) {
  zparsectl *ctl = zeffctl();
  const zeffparse *ep = ctl != nullptr ? static_cast<const zeffparse *>(ctl->effstate) : nullptr;
  const qvstmt *main = ctl != nullptr ? ctl->first : nullptr;
  d->namelimit = ep != nullptr ? ep->namelimit : 20;
  d->deforder = 'M';
  d->defparam = zpar_eff;
  d->defmissing = 0;
  d->defref = zref_last;
  d->namesep = ' ';
  d->defdesc = 0;
  d->severity = 0;

  const zdesprovider *p = d->provider;
  if (numslot != -1 || (p != nullptr && p->nvars > 0)) numeric_entries(d, dataset, main, numslot);
  if (clsslot != -1 || (p != nullptr && p->nclass > 0)) class_entries(d, dataset, main, clsslot);

  if (!d->cefread) {
    const int32_t r = zcefread(d, dataset);
    if (r != 0) return r;
    d->cefread = 1;
  }

  // New names refer to the provider's numeric entries, which follow the statement's.
  const int32_t newbase = d->nvars - (p != nullptr ? p->nvars : 0);
  return zeffcols(d, dataset, stmt, effslot, newbase, noint, fullrank);
}

}  // extern "C"
