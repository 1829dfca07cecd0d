/*
 * Picks the naming route for a design and prepares what it needs. Outside short-name mode zprmname
 * does everything; otherwise the pointer arrays are allocated here and zshrtnam fills one effect's
 * columns at a time.
 */
#include "design/names/colname.h"

#include <algorithm>
#include <cstring>

#include "base/pools.h"
#include "base/services.h"
#include "design/names/colshort.h"
#include "design/names/prmname.h"
#include "host/failure.h"

namespace {

int32_t effect_at(const int32_t *list, int32_t count, int32_t k) { return count == 0 ? k : list[k]; }

}  // namespace

extern "C" void zcolname(zdesctx *ctx, int32_t count, const int32_t *list) {
  zdesinfo *d = ctx->design;
  // Cleared first because both routes only raise these maxima.
  d->maxname = d->maxlabel = 0;
  if (d->shortnames == 0) {
    zprmname(ctx);
    return;
  }
  if (count < 0) return;
  zpool *pool = ctx->src->pool;
  d->colnames = d->collabels = nullptr;
  if (d->ncols > 0) {
    d->colnames = static_cast<char **>(zpoolget(pool, int64_t{d->ncols} * sizeof(char *), 0));
    d->collabels = static_cast<char **>(zpoolget(pool, int64_t{d->ncols} * sizeof(char *), 0));
    if (d->colnames == nullptr || d->collabels == nullptr) qvfail(qvrc_nomem, 0);
  }
  const int32_t n = count == 0 ? d->neffects : count;
  // The width must be known over the listed effects before the first label is made, since zshrtnam
  // sizes and aligns by it.
  int32_t width = 0;
  for (int32_t k = 0; k < n; ++k) {
    width = std::max(width, static_cast<int32_t>(std::strlen(d->effects[effect_at(list, count, k)].name)));
  }
  for (int32_t k = 0; k < n; ++k) zshrtnam(d, pool, effect_at(list, count, k), width);
}
