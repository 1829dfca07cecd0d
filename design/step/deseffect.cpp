// Model effects of a design record made from parsed effects: copying with the design's member
// numbering, the effect array of a statement's effect list with the expansion of constructed
// members, display names, equality, look-up and column counts.
#include <cstring>

#include "base/globals.h"
#include "base/namelist.h"
#include "base/services.h"
#include "base/text.h"
#include "design/record/design.h"
#include "host/failure.h"
#include "levels/effintern.h"

namespace {

void *block(zpool *pool, int64_t bytes) {
  void *b = pool->alloc(pool, bytes, zpool_plain);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

void *zeroed(zpool *pool, int64_t bytes) {
  void *b = pool->alloc(pool, bytes, zpool_zeroed);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// An empty list becomes null, so readers must go by the count and not by the pointer.
int32_t *copy_ints(zpool *pool, const int32_t *from, int32_t n) {
  if (n <= 0) return nullptr;
  int32_t *to = static_cast<int32_t *>(block(pool, n * int64_t{4}));
  std::memcpy(to, from, sizeof(int32_t) * n);
  return to;
}

// Trailing blanks are ignored, but what remains must be exactly nine characters long.
bool is_intercept(const char *name, int32_t len) {
  const int32_t trimmed = static_cast<int32_t>(zlenblank(name, static_cast<uint64_t>(len)));
  return trimmed == 9 && zcollcmp(name, 9, "Intercept", 9, nullptr) == 0;
}

// The parsed effect's lists and name into a zero-filled model effect.
void copy_parsed(zeffect *e, const zeffspec *p, zpool *pool) {
  // Only the pointer is kept, so the parsed effect must live as long as the model effect; zefffnd
  // compares through it.
  e->parsed = p;
  e->ncont = p->ncont;
  e->cont = copy_ints(pool, p->cont, p->ncont);
  e->ncross = p->ncross;
  e->nnest = p->nnest;
  e->nclsm = p->ncross + p->nnest;
  if (e->nclsm > 0) {
    // One block holds the crossed members, the nested members and as much working space again.
    // With two crossed and one nested member it has 6 integers: nest starts at 2 and clswork at 3.
    // Only clsm may be freed; the other three point into it.
    e->clsm = static_cast<int32_t *>(block(pool, 2 * int64_t{e->nclsm} * 4));
    e->cross = e->clsm;
    e->nest = e->clsm + e->ncross;
    e->clswork = e->clsm + e->nclsm;
    if (p->ncross > 0) std::memcpy(e->cross, p->cross, sizeof(int32_t) * p->ncross);
    if (p->nnest > 0) std::memcpy(e->nest, p->nest, sizeof(int32_t) * p->nnest);
  }
  // A length of -1 leaves the name null, whereas a null name with another length becomes an empty
  // string.
  if (p->namelen == -1) return;
  const int32_t len = p->name != nullptr ? p->namelen : 0;
  char *name = static_cast<char *>(block(pool, len + 1));
  if (is_intercept(p->name, len)) {
    // Stores one fixed spelling, terminator included. The block is large enough, since a match
    // implies a length of at least nine.
    std::memcpy(name, "Intercept", 10);
  } else {
    if (len > 0) std::memcpy(name, p->name, static_cast<size_t>(len));
    name[len] = '\0';
  }
  e->name = name;
}

// Turns codes that count downwards into indexes that count upwards from newbase: with newbase 10,
// a code of -2 becomes 10 and -3 becomes 11. Codes at or below zeff_cefbase name EFFECT statements
// and are left for split_constructed.
void renumber_new_names(int32_t *list, int32_t n, int32_t newbase) {
  for (int32_t i = 0; i < n; ++i) {
    if (list[i] <= zeff_newbase && list[i] > zeff_cefbase) list[i] = newbase - list[i] - 2;
  }
}

// Members naming EFFECT statements leave the CLASS lists and become constructed members, each
// the index of its statement's first constructed effect.
void split_constructed(zdesinfo *d, zeffect *e, zpool *pool) {
  int32_t ncef = 0;
  for (int32_t i = 0; i < e->nclsm; ++i) ncef += e->clsm[i] <= zeff_cefbase;
  if (ncef == 0) return;
  e->cefm = static_cast<int32_t *>(block(pool, ncef * int64_t{4}));
  int32_t kept = 0, kcross = 0;
  // Compacts the list in place: the write position never passes the read position, and the order
  // is kept, so crossed members still precede nested ones. The old ncross decides which side a
  // member came from, so the counts may change only after the loop.
  for (int32_t i = 0; i < e->nclsm; ++i) {
    const int32_t m = e->clsm[i];
    if (m <= zeff_cefbase) {
      const int32_t k = zeff_cefbase - m;
      e->cefm[e->ncefm++] = d->cefstmt != nullptr ? d->cefstmt[k].first : k;
    } else {
      e->clsm[kept++] = m;
      if (i < e->ncross) ++kcross;
    }
  }
  e->nnest = kept - kcross;
  e->ncross = kcross;
  e->nclsm = kept;
  if (kept == 0) {
    // No CLASS member is left, so the block goes and every pointer into it is cleared with it.
    pool->free(pool, e->clsm, -1, 4);
    e->clsm = e->cross = e->nest = e->clswork = nullptr;
  } else {
    // The working space follows the members that stayed.
    e->cross = e->clsm;
    e->nest = e->clsm + e->ncross;
    e->clswork = e->clsm + e->nclsm;
  }
  e->cefset = d;
}

int32_t extra_numeric(const zdesinfo *d) { return d->provider != nullptr ? d->provider->nvars : 0; }

// The number of model effects one parsed effect becomes: the product over its crossed EFFECT
// statements, so statements with 2 and 3 constructed effects give 6. Without such members it is 1.
int32_t constructed_count(const zdesinfo *d, const zeffspec *p) {
  int32_t n = 1;
  for (int32_t i = 0; i < p->ncross; ++i) {
    if (p->cross[i] > zeff_cefbase || d->cefstmt == nullptr) continue;
    n *= d->cefstmt[zeff_cefbase - p->cross[i]].count;
  }
  return n;
}

// Copies 2 .. k of an effect whose constructed members made several constructed effects each:
// the members count in mixed radix, the last fastest.
void expand_constructed(zdesinfo *d, zeffect *first, int32_t k, zpool *pool) {
  // The caller has already saved the parsed name in dname, which the copies inherit; each then
  // gets its own name from zeffdname.
  first->name = nullptr;
  for (int32_t j = 1; j < k; ++j) {
    first[j] = first[0];
    // The structure copy shares all lists with the first effect. Only cefm is duplicated, because
    // the loop below shifts it differently for each copy.
    first[j].cefm = copy_ints(pool, first[0].cefm, first[0].ncefm);
    // Marks every copy but the first, which zefffnd uses to treat the group as one effect.
    first[j].repeated = 1;
  }
  const int32_t nm = first->ncefm;
  int32_t *size = static_cast<int32_t *>(block(pool, 2 * int64_t{nm} * 4));
  int32_t *stride = size + nm;
  for (int32_t m = 0; m < nm; ++m) {
    const int32_t nsub = d->cefs[first->cefm[m]].nsub;
    size[m] = nsub > 1 ? nsub : 1;
  }
  // With sizes 2 and 3 the strides are 3 and 1, so copy 4 has digits 1 and 1 and copy 5 has 1 and
  // 2. Copy 0 adds nothing, so the first effect keeps its members.
  for (int32_t m = nm - 1; m >= 0; --m) stride[m] = m == nm - 1 ? 1 : stride[m + 1] * size[m + 1];
  for (int32_t j = 0; j < k; ++j) {
    for (int32_t m = 0; m < nm; ++m) first[j].cefm[m] += (j / stride[m]) % size[m];
    zeffdname(d, &first[j]);
  }
  pool->free(pool, size, -1, 4);
}

// The CLASS variables an effect depends on: its constructed members' constituents, then its
// own CLASS members.
void class_dependence(zdesinfo *d, zeffect *e, zpool *pool) {
  int32_t ncls = 0;
  for (int32_t m = 0; m < e->ncefm; ++m) ncls += d->cefs[e->cefm[m]].ncls;
  if (ncls == 0) {
    // With no constituents to add, the list is shared with clsm rather than copied, so allcls is
    // not always a block of its own.
    e->allcls = e->clsm;
    e->nallcls = e->nclsm;
    return;
  }
  int32_t *all = static_cast<int32_t *>(block(pool, (ncls + int64_t{e->nclsm}) * 4));
  std::memset(all, 0xff, sizeof(int32_t) * (ncls + e->nclsm));
  int32_t n = 0;
  const char *own = reinterpret_cast<const char *>(e->clsm);
  for (int32_t m = 0; m < e->ncefm; ++m) {
    const zcef &c = d->cefs[e->cefm[m]];
    // znlfind gives the list length when nothing matches. A constituent is skipped if already
    // taken or if it is one of the effect's own members, which are appended afterwards.
    // Constituents 2, 5, 2 with own member 5 give 2, 5.
    for (int32_t i = 0; i < c.ncls; ++i) {
      const char *key = reinterpret_cast<const char *>(&c.cls[i]);
      if (znlfind(reinterpret_cast<const char *>(all), n, key, 4) < n) continue;
      if (znlfind(own, e->nclsm, key, 4) < e->nclsm) continue;
      all[n++] = c.cls[i];
    }
  }
  for (int32_t i = 0; i < e->nclsm; ++i) all[n++] = e->clsm[i];
  e->allcls = all;
  e->nallcls = n;
}

int32_t name_length(const qvvardesc *v) { return v != nullptr ? v->namelen : 0; }

// The separator is written even for a missing description, matching the one byte zeffdname counts
// for it.
void append_var(char *out, int32_t *len, const qvvardesc *v) {
  if (v != nullptr && v->namelen > 0) std::memcpy(out + *len, v->name, v->namelen);
  *len += name_length(v);
  out[(*len)++] = '*';
}

void append_name(char *out, int32_t *len, const char *text, int32_t bytes, char sep) {
  if (bytes > 0) std::memcpy(out + *len, text, static_cast<size_t>(bytes));
  *len += bytes;
  out[(*len)++] = sep;
}

}  // namespace

extern "C" {

// The plain form: no design is linked, and provider and EFFECT statement codes stay as parsed.
void zeffcopy(zeffect *effect, const zeffspec *parsed) { copy_parsed(effect, parsed, qrn_host->hostpool); }

void zeffcopyd(zdesinfo *design, zeffect *effect, const zeffspec *parsed, zpool *pool) {
  copy_parsed(effect, parsed, pool);
  effect->design = design;
  if (extra_numeric(design) > 0) {
    // The provider's variables are the last of the design's: with 12 variables, 3 of them from the
    // provider, the base is 9.
    const int32_t base = design->nvars - extra_numeric(design);
    renumber_new_names(effect->cont, effect->ncont, base);
    renumber_new_names(effect->clsm, effect->nclsm, base);
  }
  split_constructed(design, effect, pool);
}

int32_t zeffcols(zdesinfo *d, void *, qvstmt *stmt, int32_t effslot, int32_t newbase, int32_t noint, int32_t fullrank) {
  zpool *pool = qrn_host->hostpool;
  // With a negative slot the effects already in the design are kept and only their CLASS
  // dependence is worked out.
  if (effslot >= 0) {
    const qvstmtslot *s = zeffslot(stmt, effslot);
    const int32_t nparsed = s != nullptr && s->data != nullptr ? s->n.count : 0;
    zeffspec *const *parsed = nparsed > 0 ? static_cast<zeffspec *const *>(s->data) : nullptr;
    d->nparsed = nparsed;
    d->expand = nparsed > 0 ? static_cast<int32_t *>(block(pool, nparsed * int64_t{4})) : nullptr;
    int32_t total = 0;
    for (int32_t i = 0; i < nparsed; ++i) {
      // Counting comes before copying so that the array can be allocated once at its final size,
      // and expand tells the loop below how far to step.
      d->expand[i] = constructed_count(d, parsed[i]);
      total += d->expand[i];
    }
    // One element more than needed lies in front, so the intercept can be put first without moving
    // the others.
    zeffect *all = static_cast<zeffect *>(zeroed(pool, (total + int64_t{1}) * sizeof(zeffect)));
    d->effects = all + 1;
    d->neffects = total;

    zeffect *e = d->effects;
    for (int32_t i = 0; i < nparsed; ++i) {
      copy_parsed(e, parsed[i], pool);
      e->design = d;
      if (extra_numeric(d) > 0) {
        renumber_new_names(e->cont, e->ncont, newbase);
        renumber_new_names(e->clsm, e->nclsm, newbase);
      }
      split_constructed(d, e, pool);
      // Keeps the name as the statement gave it, before the display name is rebuilt from the
      // constructed members.
      e->dname = e->name;
      if (d->expand[i] >= 2) {
        expand_constructed(d, e, d->expand[i], pool);
      } else if (e->ncefm > 0) {
        zeffdname(d, e);
      }
      e += d->expand[i];
    }

    // Both bits are cleared before being set, so a repeated call can also turn them off; the other
    // flags are kept.
    d->flags = static_cast<uint8_t>((d->flags & ~(zdes_noint | zdes_fullrank)) | (noint ? zdes_noint : 0) |
                                    (fullrank ? zdes_fullrank : 0));
    if (!noint) {
      // The intercept takes the spare front element. It has no parsed effect, so zefffnd finds it
      // by name.
      d->effects = all;
      char *name = static_cast<char *>(block(pool, 10));
      std::memcpy(name, "Intercept", 10);
      all->name = name;
      all->design = d;
      d->neffects += 1;
    }
    if (d->neffects == 0) d->effects = nullptr;
    d->effobs =
        d->neffects > 0 ? static_cast<zeffobs *>(zeroed(pool, d->neffects * int64_t{sizeof(zeffobs)})) : nullptr;
  }
  // This has to wait until the expansion has settled which constructed effects each copy uses.
  for (int32_t i = 0; i < d->neffects; ++i) class_dependence(d, &d->effects[i], pool);
  return 0;
}

// Measures first, then writes. Each part is written with a trailing star, and the last star before
// and after the nested list is turned into a parenthesis. AGE*SEX(SITE) is measured as 4 + 4 + 6 =
// 14 and uses 13 characters and a terminator.
void zeffdname(zdesinfo *d, zeffect *e) {
  int32_t len = 0;
  for (int32_t i = 0; i < e->ncont; ++i) len += name_length(d->vars[e->cont[i]].desc) + 1;
  for (int32_t i = 0; i < e->ncefm; ++i) len += d->cefs[e->cefm[i]].namelen + 1;
  for (int32_t i = 0; i < e->ncross; ++i) len += name_length(d->classes[e->cross[i]].desc) + 1;
  for (int32_t i = 0; i < e->nnest; ++i) len += name_length(d->classes[e->nest[i]].desc) + 2;
  // An effect without members, such as the intercept, keeps the name it has.
  if (len == 0) return;
  char *out = static_cast<char *>(block(qrn_host->hostpool, len + 1));
  int32_t n = 0;
  for (int32_t i = 0; i < e->ncont; ++i) append_var(out, &n, d->vars[e->cont[i]].desc);
  for (int32_t i = 0; i < e->ncefm; ++i) {
    const zcef &c = d->cefs[e->cefm[i]];
    append_name(out, &n, c.name, c.namelen, '*');
  }
  for (int32_t i = 0; i < e->ncross; ++i) append_var(out, &n, d->classes[e->cross[i]].desc);
  if (e->nnest > 0) {
    out[n - 1] = '(';
    for (int32_t i = 0; i < e->nnest; ++i) append_var(out, &n, d->classes[e->nest[i]].desc);
    out[n - 1] = ')';
    out[n] = '\0';
  } else {
    out[n - 1] = '\0';
    n -= 1;
  }
  // A name as a whole is kept within the design's limit.
  if (d->namelimit > 0 && n > d->namelimit) out[zeffcut(out, n, d->namelimit)] = '\0';
  e->name = out;
}

// Compares the member lists, not the names, and in order: AGE*SEX and SEX*AGE differ. Empty lists
// are equal whatever their pointers, which may be null.
int32_t zeffeq(const zeffspec *a, const zeffspec *b) {
  if (b == nullptr) return 0;
  auto same = [](int32_t na, const int32_t *la, int32_t nb, const int32_t *lb) {
    return na == nb && (na == 0 || std::memcmp(la, lb, sizeof(int32_t) * na) == 0);
  };
  return same(a->ncont, a->cont, b->ncont, b->cont) && same(a->ncross, a->cross, b->ncross, b->cross) &&
         same(a->nnest, a->nest, b->nnest, b->nest) && same(a->nnestv, a->nestv, b->nnestv, b->nestv);
}

// Looks for the first run of neighbouring matches. An expanded effect matches once per copy, all
// sharing one parsed effect, so three copies give the first index and a run of 3.
int32_t zefffnd(const zeffspec *key, const zdesinfo *d, const int32_t *uses, int32_t *first, int32_t *run) {
  *first = -1;
  *run = 0;
  bool matched = false;
  for (int32_t i = 0; i < d->neffects; ++i) {
    const zeffect &e = d->effects[i];
    bool match;
    if (e.parsed != nullptr) {
      match = zeffeq(key, e.parsed);
    } else {
      const char *name = e.dname != nullptr ? e.dname : e.name;
      match = name != nullptr && zstrlen(name) == key->namelen &&
              std::memcmp(name, key->name, static_cast<size_t>(key->namelen)) == 0;
    }
    if (!match) {
      if (matched) break;
      continue;
    }
    matched = true;
    *run += 1;
    // Copies other than the first count only if uses marks them. A second eligible match ends the
    // search at once, so run then covers only the effects up to it: uses of 0, 1, 1 over three
    // copies give a run of 2.
    if (!e.repeated || (uses != nullptr && uses[i] > 0)) {
      if (*first >= 0) return 1;
      *first = i;
    }
  }
  return *first >= 0;
}

// Without full rank the level combinations in use are counted. With it, a crossed member gives one
// less than its levels and a nested one all of them: 3 by 4 levels crossed, nested in 2, give 2 *
// 3 * 2 = 12.
int32_t zeffcol(zdesinfo *d, int32_t index) {
  zeffect &e = d->effects[index];
  int32_t n = e.nused;
  if (d->flags & zdes_fullrank) {
    n = 1;
    for (int32_t m = 0; m < e.ncross; ++m) {
      const int32_t levels = d->classes[e.cross[m]].nlevels;
      // Without an intercept, the first crossed member of the first effect keeps all its levels,
      // so 3 by 4 gives 3 * 3 = 9 instead of 6.
      n *= (d->flags & zdes_noint) && index == 0 && m == 0 ? levels : levels - 1;
    }
    for (int32_t m = 0; m < e.nnest; ++m) n *= d->classes[e.nest[m]].nlevels;
  }
  // Stored before the constructed columns are multiplied in: 6 combinations with a 5-column
  // constructed member leave 6 here and return 30.
  e.ncombos = n;
  int32_t cols = n;
  for (int32_t m = 0; m < e.ncefm; ++m) cols *= d->cefs[e.cefm[m]].ncols;
  return cols;
}

}  // extern "C"
