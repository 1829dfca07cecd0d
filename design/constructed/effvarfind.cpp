// A continuous variable of the model's effects by name: constructed members' numeric
// constituents first, then the effect's own continuous members.
#include "base/text.h"
#include "design/constructed/cefdat.h"

namespace {

// Compares the wanted name with each candidate descriptor by collation and stops at the first
// match in effect order. zeffvarfind walks the effects, same judges a candidate, and found turns
// the match into the returned number.
bool same(const qvvardesc *v, const char *name, int32_t namelen) {
  if (v == nullptr || v->name == nullptr) return false;
  int32_t a = namelen, b = v->namelen;
  // Lengths that differ are measured again by zlenblank before the name is rejected; equal lengths
  // go straight to the collation.
  if (a != b) {
    a = static_cast<int32_t>(zlenblank(name, static_cast<uint64_t>(a)));
    b = static_cast<int32_t>(zlenblank(v->name, static_cast<uint64_t>(b)));
    if (a != b) return false;
  }
  return zcollcmp(name, a, v->name, b, nullptr) == 0;
}

int32_t found(const zdesinfo *d, int32_t v, int32_t *entry) {
  if (entry != nullptr) *entry = v;
  const int32_t n = d->vars[v].desc->varnum;
  // The magnitude is returned, so a varnum of -4 gives 4.
  return n < 0 ? -n : n;
}

}  // namespace

extern "C" int32_t zeffvarfind(const zdesinfo *d, const char *name, int32_t namelen, int32_t *entry) {
  if (namelen <= 0) return 0;
  bool compared = false;
  for (int32_t e = 0; e < d->neffects; ++e) {
    const zeffect &f = d->effects[e];
    const zdesinfo *owner = f.cefset != nullptr ? f.cefset : d;
    for (int32_t m = 0; m < f.ncefm; ++m) {
      const zcef &c = owner->cefs[f.cefm[m]];
      for (int32_t i = 0; i < c.nnum; ++i) {
        compared = true;
        if (same(d->vars[c.num[i]].desc, name, namelen)) return found(d, c.num[i], entry);
      }
    }
    for (int32_t k = 0; k < f.ncont; ++k) {
      compared = true;
      if (same(d->vars[f.cont[k]].desc, name, namelen)) return found(d, f.cont[k], entry);
    }
  }
  // -1 means candidates existed but none matched, 0 that there were none; entry stays untouched
  // either way.
  return compared ? -1 : 0;
}
