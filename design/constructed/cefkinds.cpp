// The filling pass of multimember, collection and lookup EFFECT statements.
#include <algorithm>

#include "base/messages.h"
#include "base/services.h"
#include "design/constructed/cefentries.h"
#include "design/constructed/ceflookup.h"
#include "design/constructed/cefpass.h"
#include "design/constructed/cefslots.h"
#include "host/failure.h"

namespace {

namespace sl = zcefslots;

int32_t refuse(zdesinfo *d) {
  zcefsev(d, qvrc_optfail);
  return -1;
}

int32_t *ints(int32_t n) { return static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(n) * 4)); }

void named(zcef &c, const zcefpass *p) {
  c.name = zcefstrdup(p->name, p->namelen);
  c.namelen = p->namelen;
}

// Key and lookup variables become CLASS entries; the ones made here use reference coding.
void class_entries(zcefpass *p, int32_t n, const int32_t *vars) {
  zdesinfo *d = p->design;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t before = d->nclass;
    zclsadd(p->dataset, d, nullptr, &vars[k]);
    if (d->nclass > before) d->classes[d->nclass - 1].param = zpar_ref;
  }
}

// A table whose rows are not simply the levels of its one key: its key combinations are
// numbered by a pass of their own.
bool needs_combinations(const zceflkp &r) { return r.nkeys > 1 || r.alt != nullptr; }

// Slots of the design's lookups already taken by the statements before this one.
int32_t lookups_before(const zdesinfo *d, const zcef *mine) {
  int32_t n = 0;
  for (const zcef *c = d->cefs; c < mine; ++c) {
    if (c->kind == zcef_lookup && c->lookup != nullptr && needs_combinations(*static_cast<const zceflkp *>(c->lookup)))
      ++n;
  }
  return n;
}

}  // namespace

extern "C" {

int32_t zcefnumeric(zcefpass *p, int32_t count, int32_t *vars, int32_t *entries) {
  if (zvaradd(p->dataset, p->design, count, vars, entries) == 0) return 0;
  for (int32_t k = 0; k < count; ++k) {
    if (vars[k] <= 0) continue;
    const qvvardesc *v = zcefvdesc(p, vars[k]);
    qvmsg(qvcat_effects, msg_effect_character_constituent, v->namelen, v->name);
  }
  return refuse(p->design);
}

int32_t zcefmkmulti(zcefpass *p) {
  zdesinfo *d = p->design;
  zcef &c = p->cefs[0];
  int32_t nweights = 0;
  int32_t *weights = sl::list<int32_t>(p->stmt, sl::weights, &nweights);
  if (nweights != 0 && nweights != p->nconst) {
    qvmsg(qvcat_effects, msg_effect_weights_per_constituent, p->namelen, p->name);
    return refuse(d);
  }
  bool bad = false;
  for (int32_t k = 0; k < p->nconst; ++k) {
    if (zclsfind(d, p->consts[k]) >= 0) continue;
    const qvvardesc *v = zcefvdesc(p, p->consts[k]);
    qvmsg(qvcat_effects, msg_effect_multimember_not_class, v->namelen, v->name);
    bad = true;
  }
  if (bad) return refuse(d);
  named(c, p);
  c.ncls = p->nconst;
  c.cls = ints(p->nconst);
  for (int32_t k = 0; k < p->nconst; ++k) {
    c.cls[k] = zclsfind(d, p->consts[k]);
    d->classes[c.cls[k]].cefonly = 1;
  }
  if (nweights > 0) {
    // The weights keep their positions: weight k belongs to constituent k, repeats included.
    int32_t *copy = ints(nweights);
    for (int32_t k = 0; k < nweights; ++k) copy[k] = weights[k];
    c.nnum = nweights;
    c.num = ints(nweights);
    if (zcefnumeric(p, nweights, copy, c.num) != 0) return -1;
  }
  return 1;
}

int32_t zcefmkcoll(zcefpass *p) {
  zdesinfo *d = p->design;
  zcef &c = p->cefs[0];
  named(c, p);
  int32_t *numeric = ints(p->nconst);
  int32_t nnumeric = 0;
  c.cls = ints(p->nconst);
  for (int32_t k = 0; k < p->nconst; ++k) {
    const int32_t e = zclsfind(d, p->consts[k]);
    if (e >= 0) {
      c.cls[c.ncls++] = e;
    } else {
      numeric[nnumeric++] = p->consts[k];
    }
  }
  c.num = ints(nnumeric);
  c.nnum = nnumeric;
  return zcefnumeric(p, nnumeric, numeric, c.num) != 0 ? -1 : 1;
}

int32_t zcefmklookup(zcefpass *p) {
  zdesinfo *d = p->design;
  int32_t nkeys = 0, nlooks = 0, nsecond = 0;
  int32_t *keys = sl::list<int32_t>(p->stmt, sl::keys, &nkeys);
  int32_t *looks = sl::list<int32_t>(p->stmt, sl::lookupvars, &nlooks);
  int32_t *second = sl::list<int32_t>(p->stmt, sl::lookup2, &nsecond);
  if (nkeys == 0) {
    qvmsg(qvcat_effects, msg_effect_lookup_no_keys, p->namelen, p->name);
    return refuse(d);
  }
  if (nlooks == 0) {
    qvmsg(qvcat_effects, msg_effect_lookup_no_lookups, p->namelen, p->name);
    return refuse(d);
  }
  if (zclsfind(d, p->consts[0]) < 0) {
    const qvvardesc *v = zcefvdesc(p, p->consts[0]);
    qvmsg(qvcat_effects, msg_effect_lookup_key_not_class, v->namelen, v->name, p->namelen, p->name);
    return refuse(d);
  }
  class_entries(p, nkeys, keys);
  class_entries(p, nlooks, looks);
  zcef &c = p->cefs[0];
  named(c, p);
  c.ncls = 1;
  c.cls = ints(1);
  c.cls[0] = zclsfind(d, p->consts[0]);
  auto *r = static_cast<zceflkp *>(zcefalloc(sizeof(zceflkp)));
  r->nkeys = nkeys;
  r->keys = ints(nkeys);
  for (int32_t k = 0; k < nkeys; ++k) r->keys[k] = zclsfind(d, keys[k]);
  r->valuevar = c.cls[0];
  r->colvar = zclsfind(d, looks[0]);
  // The lookup number is the first column level (from 1) that has table columns.
  r->leveloff = std::max(0, sl::number(p->stmt, sl::lookupnum, 1) - 1);
  r->selector = -1;
  r->curlevel = -1;
  if (nsecond > 0) {
    // The second list names the numeric selector whose value 0 picks the second table.
    int32_t selector = second[0];
    if (zcefnumeric(p, 1, &selector, &r->selector) != 0) return -1;
    r->alt = static_cast<zlkpmap *>(zcefalloc(sizeof(zlkpmap)));
  }
  c.lookup = r;
  if (needs_combinations(*r)) d->lookups[lookups_before(d, p->cefs)] = r;
  return 1;
}

}  // extern "C"
