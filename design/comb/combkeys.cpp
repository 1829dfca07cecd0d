/*
 * Turns an observation's level indexes into an effect's key and keeps the distinct keys in one
 * tree per effect. A node whose key was already there waits in spares for the next key, so
 * duplicates take no further memory.
 */
#include "design/comb/combkeys.h"

#include <cstring>

#include "base/services.h"
#include "base/tree.h"
#include "design/lib/levcombo.h"
#include "host/failure.h"

void *zcombtake(zpool *pool, int64_t bytes, uint32_t flags) {
  void *b = pool->alloc(pool, bytes > 0 ? bytes : 8, flags);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

void zcombkey(const zeffect &e, const int32_t *levidx, int32_t *key) {
  for (int32_t k = 0; k < e.nnest; ++k) key[k] = levidx[e.nest[k]];
  for (int32_t k = 0; k < e.ncross; ++k) key[e.nnest + k] = levidx[e.cross[k]];
}

void zcombinsert(zcombscanrec &s, zeffect &e, int32_t index, const int32_t *key) {
  for (int32_t k = 0; k < e.nclsm; ++k)
    if (key[k] < 0) return;
  ztrenode *node = s.spares[index];
  // The threaded merge frees a left-over spare with this same size expression, so the two must
  // change together.
  if (node == nullptr) node = static_cast<ztrenode *>(zcombtake(s.pool, e.nclsm * 4 + 28, zpool_zeroed_node));
  std::memcpy(reinterpret_cast<uint8_t *>(node) + zcomb_keyoff, key, sizeof(int32_t) * static_cast<size_t>(e.nclsm));
  if (ztrebld(&s.roots[index], node, e.nclsm * 4, zcomb_keyoff, &zcmpikey) == node) {
    ++e.nused;
    s.spares[index] = nullptr;
  } else {
    s.spares[index] = node;
  }
}
