// Which model effects of a design contain which others: every effect gets the list of the
// effects it contains and the list of those that contain it. Part of the design library's
// general interface; the procedure itself does not call it.
#pragma once

#include <cstdint>

#include "design/record/desctx.h"

extern "C" {

// A caller's allocator: allocate(object, bytes, 0) gives a block or null.
struct zcontalloc {
  void *(*allocate)(zcontalloc *object, int64_t bytes, int32_t flags);
};

struct zcontreq {
  zdesctx *ctx;
  zpool *pool;        // source of the lists when usepool is non-zero (zero-filled)
  zcontalloc *alloc;  // source of the lists otherwise
  int32_t usepool;
  int32_t mode;  // 2 zcontcmpc; other non-zero zcontcmp; 0 zcontcmp when selector is 3
  int32_t selector;
  int32_t *ncontainers;  // per effect, zero on entry
  int32_t *ncontained;   // per effect, zero on entry
  int32_t **containers;  // per effect, written where the count is positive
  int32_t **contained;
};

// Members of one effect as the comparisons see them; a negative count marks a rebuilt list.
struct zeffsum {
  int32_t ncls;
  int32_t ncont;
  int32_t ncef;
  const int32_t *cls;
  const int32_t *cont;
  const int32_t *cef;
};

// 0 on success; -2 when the private pool cannot be opened, the design has no effects or an
// allocation fails.
int32_t zeffcont(zcontreq *req);

// -1 when effect i is contained in effect j, 0 for the same members, 1 when i contains j,
// 999 when neither.
int32_t zcontcmp(int32_t i, int32_t j, const zeffsum *sums);
// As zcontcmp, but two effects without CLASS members are related only to themselves.
int32_t zcontcmpc(int32_t i, int32_t j, const zeffsum *sums);

}  // extern "C"
