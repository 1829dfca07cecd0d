// Growing and searching a design's entry arrays for the EFFECT-statement passes.
#include "design/constructed/cefentries.h"

#include <cstring>

#include "base/globals.h"
#include "base/services.h"
#include "host/failure.h"
#include "levels/clswidth.h"

namespace {

// The host's descriptor of a variable, carrying its number, as the entries of zdesign do.
qvvardesc *descriptor(void *dataset, int32_t varnum) {
  qvvardesc *desc = nullptr;
  qvvarinfo(dataset, varnum, &desc);
  if (desc != nullptr) desc->varnum = varnum;
  return desc;
}

// A zero-filled array of count + extra entries with the old entries copied; the old block
// goes back to the pool.
void *grown(void *old, int32_t count, int32_t extra, size_t size) {
  void *b = zcefalloc(static_cast<int64_t>(count + extra) * static_cast<int64_t>(size));
  if (old != nullptr && count > 0) {
    std::memcpy(b, old, size * static_cast<size_t>(count));
    zpool *pool = qrn_host->hostpool;
    pool->free(pool, old, static_cast<int64_t>(size) * count, 0);
  }
  return b;
}

int32_t var_index(const zdesinfo *d, int32_t varnum) {
  for (int32_t i = 0; i < d->nvars; ++i) {
    if (d->vars[i].desc != nullptr && d->vars[i].desc->varnum == varnum) return i;
  }
  return -1;
}

}  // namespace

extern "C" {

void *zcefalloc(int64_t bytes) {
  if (bytes <= 0) return nullptr;
  zpool *pool = qrn_host->hostpool;
  void *b = pool->alloc(pool, bytes, zpool_zeroed);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

void zclsadd(void *dataset, zdesinfo *d, void *, const int32_t *varnum) {
  if (*varnum < 1 || zclsfind(d, *varnum) >= 0) return;
  d->classes = static_cast<zclsvar *>(grown(d->classes, d->nclass, 1, sizeof(zclsvar)));
  zclsvar &c = d->classes[d->nclass];
  c.desc = descriptor(dataset, *varnum);
  c.width = zclswidth(c.desc, d->widthrule);
  c.rowoff = d->sumwidth;
  d->sumwidth += c.width;
  if (c.width > d->maxwidth) d->maxwidth = c.width;
  ++d->nclass;
}

int32_t zclsfind(const zdesinfo *d, int32_t varnum) {
  for (int32_t i = 0; i < d->nclass; ++i) {
    if (d->classes[i].desc != nullptr && d->classes[i].desc->varnum == varnum) return i;
  }
  return -1;
}

int32_t zvaradd(void *dataset, zdesinfo *d, int32_t count, int32_t *vars, int32_t *out) {
  int32_t added = 0;
  int32_t *o = out;
  for (int32_t k = 0; k < count; ++k) {
    if (vars[k] <= 0) continue;
    const int32_t existing = var_index(d, vars[k]);
    if (existing >= 0) {
      vars[k] = 0;
      *o++ = existing;
    } else {
      *o++ = d->nvars + added++;
    }
  }
  if (added == 0) return 0;
  d->vars = static_cast<zcontvar *>(grown(d->vars, d->nvars, added, sizeof(zcontvar)));
  int32_t next = d->nvars;
  d->nvars += added;
  // Every new variable keeps the entry whose index was written for it, a character one too:
  // the caller reports it and gives the design up.
  int32_t character = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (vars[k] <= 0) continue;
    qvvardesc *desc = descriptor(dataset, vars[k]);
    d->vars[next++].desc = desc;
    if (desc != nullptr && desc->type == qvvar_char) {
      character = 1;
    } else {
      vars[k] = 0;
    }
  }
  return character;
}

int32_t zvarany(const zdesinfo *d, int32_t count, const int32_t *vars) {
  for (int32_t k = 0; k < count; ++k) {
    if (zclsfind(d, vars[k]) >= 0) return 1;
  }
  return 0;
}

int32_t zdupdel(int32_t *list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == -1) continue;
    for (int32_t j = i + 1; j < count; ++j) {
      if (list[j] == list[i]) list[j] = -1;
    }
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] != -1) list[kept++] = list[i];
  }
  return kept;
}

int32_t zbinom(int32_t n, int32_t k) {
  if (k == 0 || k == n) return 1;
  if (k == 1 || k == n - 1) return n;
  if (k > n / 2) k = n - k;
  double b = static_cast<double>(n) / k;
  for (int32_t i = 1; i < k; ++i) {
    if (b / (k - i) > static_cast<double>(2147483647 / (n - i))) return 2147483647;
    b = b / (k - i) * (n - i);
  }
  return static_cast<int32_t>(b + 0.5);
}

}  // extern "C"
