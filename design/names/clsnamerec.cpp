/*
 * Creates variable records and supplies the shared measuring rules: the name limit, text lengths,
 * justification and the default prefix. The other naming code relies on these to treat NULs and
 * blanks alike.
 */
#include <algorithm>
#include <cstring>

#include "base/pools.h"
#include "base/services.h"
#include "base/text.h"
#include "design/names/clsnameparts.h"

// The clamp keeps N usable as a byte count for the fixed name fields.
int32_t zcnnamemax() { return std::clamp(qvnamemax(), 1, zcn_namefield); }

int32_t zcntextlen(const char *field, int32_t width) {
  const void *nul = std::memchr(field, 0, static_cast<size_t>(width));
  const auto end = nul != nullptr ? static_cast<const char *>(nul) - field : width;
  return static_cast<int32_t>(zlenblank(field, static_cast<uint64_t>(end)));
}

void zcnjustify(char *field, int32_t n) {
  zjustify(field, n, 'L', nullptr, nullptr);
  const void *nul = std::memchr(field, 0, static_cast<size_t>(n));
  if (nul != nullptr) {
    char *from = static_cast<char *>(const_cast<void *>(nul));
    std::memset(from, ' ', static_cast<size_t>(field + n - from));
  }
}

int32_t zcnprefix(const zcnvar *v, int32_t n) {
  const int32_t limit = v->namelim > 0 && v->namelim < n ? v->namelim : n;
  // The default leaves room for the level text: with a limit of 32 and nfl 12 the prefix is at
  // most 20 characters, and with nfl 32 or more it is 0.
  int32_t g = v->cprefix >= 0 ? v->cprefix : limit - std::min(std::max(v->nfl, 2), limit);
  if (g != 0) g = std::min(g, zcntextlen(v->name, n));
  return g;
}

extern "C" zcnvar *zcnalloc(int32_t count, zpool *pool) {
  if (count <= 0 || pool == nullptr) return nullptr;
  auto *recs = static_cast<zcnvar *>(zpoolget(pool, int64_t{count} * sizeof(zcnvar), zpool_zero));
  if (recs == nullptr) return nullptr;
  const int32_t n = zcnnamemax();
  for (int32_t i = 0; i < count; ++i) {
    // Zero fill already means no levels, the default separator and no namelim; only the texts and
    // the two prefixes need other values.
    zcnvar &r = recs[i];
    std::memset(r.name, ' ', static_cast<size_t>(n));
    std::memset(r.name2, ' ', static_cast<size_t>(n));
    std::memset(r.workbuf, ' ', sizeof r.workbuf);
    std::memset(r.label, ' ', sizeof r.label);
    r.cprefix = r.lprefix = -1;
  }
  return recs;
}
