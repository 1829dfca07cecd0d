// The naming records are made in a pool of the call's own: one variable record per
// constructed effect (its columns as levels) and per CLASS variable, one record per continuous
// variable and one per design column pointing at its members' levels; the records' own rules
// then give every column its name and label.
#include "design/names/prmname.h"

#include <algorithm>
#include <cstring>

#include "base/pools.h"
#include "base/services.h"
#include "base/text.h"
#include "design/constructed/cefnames.h"
#include "design/names/clsnames.h"
#include "host/failure.h"

namespace {

constexpr int32_t nf = zcn_namefield, lf = zcn_labelfield;

void *block(zpool *pool, int64_t bytes) {
  void *b = zpoolget(pool, std::max<int64_t>(bytes, 1), zpool_zero);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// One text into a name field and a label field.
void name_and_label(const char *text, int32_t len, char *name, char *label) {
  zfixcpy(text, len, name, nf);
  zfixcpy(text, len, label, lf);
}

const char *pattern_label(int32_t code) {
  switch (code) {
    case zpar_oeff: return "OEFF %d";
    case zpar_oref: return "OREF %d";
    case zpar_poly: return "POLY %d";
    case zpar_opoly: return "OPOLY %d";
    case zpar_oord: return "OORD %d";
    case zpar_obath: return "OBATH %d";
    default: return nullptr;
  }
}

// n zero-filled levels in one array, chained in order, each pointing back at its variable,
// and one empty level after them for a table entry beyond them.
zcnlevel *levels_of(zcnvar &v, int32_t n, zpool *pool) {
  auto *l = static_cast<zcnlevel *>(block(pool, int64_t{n + 1} * sizeof(zcnlevel)));
  for (int32_t k = 0; k <= n; ++k) {
    l[k].next = k + 1 < n ? &l[k + 1] : nullptr;
    l[k].owner = &v;
  }
  v.levels = n > 0 ? l : nullptr;
  return l;
}

// The column names of a constructed effect are its levels.
void constructed_record(zcnvar &v, const zcef &c, zpool *pool, zcnlevel **first) {
  name_and_label(c.name, c.namelen, v.name, v.label);
  v.nfl = 0;
  zcnlevel *l = levels_of(v, c.ncols, pool);
  for (int32_t k = 0; k < c.ncols; ++k) {
    const char *text = c.levtexts != nullptr ? c.levtexts[k] : nullptr;
    const int32_t len = text != nullptr ? c.levlens[k] : 0;
    name_and_label(text, len, l[k].class_, l[k].label);
    std::memcpy(l[k].colname, l[k].class_, nf);
    std::memcpy(l[k].collabel, l[k].label, lf);
  }
  *first = l;
}

void class_record(zcnvar &v, const zclsvar &c, zpool *pool, zcnlevel **first) {
  const qvvardesc *desc = c.desc;
  // A variable without levels keeps its blank record.
  const bool levelled = c.nlevels > 0 && desc != nullptr;
  zcnlevel *l = levels_of(v, levelled ? c.nlevels : 0, pool);
  *first = l;
  if (!levelled) return;
  name_and_label(desc->name, desc->namelen, v.name, v.label);
  if (desc->label != nullptr && desc->labellen > 0) zfixcpy(desc->label, desc->labellen, v.label, lf);
  v.nfl = desc->fmtnamelen;
  v.cprefix = c.cprefix;
  v.lprefix = c.lprefix;
  const char *label_pattern = pattern_label(c.param);
  for (int32_t k = 0; k < c.nlevels; ++k) {
    zfixcpy(c.levels[k], c.width, l[k].class_, nf);
    zfixcpy(c.levels[k], c.width, l[k].label, lf);
    if (label_pattern != nullptr) {
      char text[nf + 1];
      const int32_t n = zparname(&c, k, text, sizeof text);
      zfixcpy(text, n, l[k].colname, nf);
      const int32_t m = std::min(qvsnprintf(text, sizeof text, label_pattern, k + 1), nf);
      zfixcpy(text, m, l[k].collabel, lf);
    } else if (c.param == zpar_eff || c.param == zpar_ref || c.param == zpar_ord || c.param == zpar_bath) {
      std::memcpy(l[k].colname, l[k].class_, nf);
      std::memcpy(l[k].collabel, l[k].label, lf);
    }
  }
}

// Entry e of a member's level chain, or its blank level past the end.
zcnlevel *level_at(zcnlevel *first, int32_t count, int32_t e) {
  return e >= 0 && e < count ? &first[e] : &first[count];
}

struct Records {
  zcnvar *vars;      // constructed effects, then CLASS variables
  zcnlevel **first;  // each record's level array
  int32_t *count;    // its levels
  zcnquant *quants;
  zcneff *cols;
};

void column_record(const zdesinfo *d, Records &r, const zeffect &e, int32_t j, zpool *pool) {
  zcneff &c = r.cols[e.firstcol + j];
  std::memset(c.name, ' ', nf);
  std::memset(c.label, ' ', lf);
  if (d->labelseplen != 0) c.sepint = zcnsep{d->labelseplen - 1, d->labelsep};
  const int32_t *row = e.curtab != nullptr ? e.curtab + int64_t{j} * e.tabwidth : nullptr;
  c.nways = row != nullptr ? e.nclsm + e.ncefm : 0;
  c.nquant = e.ncont;
  c.ncrossed = e.ncefm + e.ncross;
  c.levels = static_cast<zcnlevel **>(block(pool, int64_t{c.nways} * sizeof(zcnlevel *)));
  for (int32_t i = 0; i < c.nways; ++i) {
    const int32_t rec = i < e.ncefm ? e.cefm[i] : d->ncef + e.clsm[i - e.ncefm];
    c.levels[i] = level_at(r.first[rec], r.count[rec], row[i]);
  }
  c.quants = static_cast<zcnquant **>(block(pool, int64_t{c.nquant} * sizeof(zcnquant *)));
  for (int32_t k = 0; k < c.nquant; ++k) c.quants[k] = &r.quants[e.cont[k]];
}

// A terminated copy of a field's text without trailing blanks, from the context's pool.
char *text_copy(const char *field, int32_t width, zpool *pool, int32_t *len) {
  *len = static_cast<int32_t>(zlenblank(field, static_cast<uint64_t>(width)));
  auto *t = static_cast<char *>(zpoolget(pool, *len + 1, 0));
  if (t == nullptr) qvfail(qvrc_nomem, 0);
  std::memcpy(t, field, static_cast<size_t>(*len));
  t[*len] = 0;
  return t;
}

void design_arrays(zdesinfo *d, const zcneff *cols, zpool *pool) {
  d->colnames = d->collabels = nullptr;
  if (d->ncols <= 0) return;
  d->colnames = static_cast<char **>(zpoolget(pool, int64_t{d->ncols} * sizeof(char *), 0));
  d->collabels = static_cast<char **>(zpoolget(pool, int64_t{d->ncols} * sizeof(char *), 0));
  if (d->colnames == nullptr || d->collabels == nullptr) qvfail(qvrc_nomem, 0);
  const bool intercept = (d->flags & zdes_noint) == 0;
  for (int32_t i = 0; i < d->ncols; ++i) {
    int32_t nlen, llen;
    if (i == 0 && intercept) {
      d->colnames[i] = text_copy("Intercept", 9, pool, &nlen);
      d->collabels[i] = text_copy("Intercept", 9, pool, &llen);
    } else {
      d->colnames[i] = text_copy(cols[i].name, nf, pool, &nlen);
      if (nlen > 0) qvvalidname(nullptr, d->colnames[i], nlen, 0);
      d->collabels[i] = text_copy(cols[i].label, lf, pool, &llen);
    }
    d->maxname = std::max(d->maxname, nlen);
    d->maxlabel = std::max(d->maxlabel, llen);
  }
}

}  // namespace

extern "C" int32_t zprmname(zdesctx *ctx) {
  zdesinfo *d = ctx->design;
  zpool *pool = qvpoolnew(nullptr, 1024, 0);
  if (pool == nullptr) qvfail(qvrc_nomem, 0);
  const int32_t nrec = d->ncef + d->nclass;
  Records r{};
  r.vars = nrec > 0 ? zcnalloc(nrec, pool) : nullptr;
  if (nrec > 0 && r.vars == nullptr) qvfail(qvrc_nomem, 0);
  r.first = static_cast<zcnlevel **>(block(pool, int64_t{nrec} * sizeof(zcnlevel *)));
  r.count = static_cast<int32_t *>(block(pool, int64_t{nrec} * 4));
  for (int32_t k = 0; k < d->ncef; ++k) {
    constructed_record(r.vars[k], d->cefs[k], pool, &r.first[k]);
    r.count[k] = d->cefs[k].ncols;
  }
  for (int32_t i = 0; i < d->nclass; ++i) {
    const int32_t k = d->ncef + i;
    class_record(r.vars[k], d->classes[i], pool, &r.first[k]);
    r.count[k] = r.vars[k].levels != nullptr ? d->classes[i].nlevels : 0;
  }
  r.quants = static_cast<zcnquant *>(block(pool, int64_t{d->nvars} * sizeof(zcnquant)));
  for (int32_t v = 0; v < d->nvars; ++v) {
    const qvvardesc *desc = d->vars[v].desc;
    zfixcpy(desc != nullptr ? desc->name : nullptr, desc != nullptr ? desc->namelen : 0, r.quants[v].name, nf);
    zfixcpy(desc != nullptr ? desc->label : nullptr, desc != nullptr ? desc->labellen : 0, r.quants[v].label, lf);
  }
  r.cols = static_cast<zcneff *>(block(pool, int64_t{std::max(d->ncols, 0)} * sizeof(zcneff)));
  for (int32_t e = 0; e < d->neffects; ++e) {
    for (int32_t j = 0; j < d->effects[e].ncols; ++j) column_record(d, r, d->effects[e], j, pool);
  }
  if (nrec > 0) zcnlevnames(r.vars, nrec);
  if (d->ncols > 0) zcneffnames(r.cols, d->ncols);
  design_arrays(d, r.cols, ctx->src->pool);
  qvpooldel(pool);
  return 0;
}
