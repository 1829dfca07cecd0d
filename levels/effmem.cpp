// Memory and text routines of the effect parser: pool blocks, parsed-effect records and
// their lists, the small text searches and the session's bytes per character.
#include <cstring>

#include "base/globals.h"
#include "base/services.h"
#include "host/failure.h"
#include "levels/effintern.h"

extern "C" {

// Blocks are requested zero-filled; zeffnew depends on this for its null lists and zero
// capacities.
void *zpoolalloc(zpool *pool, int64_t size) { return pool->alloc(pool, size, zpool_zeroed); }

int32_t zpoolfree(zpool *pool, void *block) {
  pool->free(pool, block, -1, 4);
  return 0;
}

int32_t zstrlen(const char *text) { return text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text)); }

// Compares raw bytes and returns count, not -1, when no element matches: among 3 elements, a
// result of 3 means absent.
int32_t zfwfind(const void *array, int32_t count, const void *key, int32_t width) {
  const char *p = static_cast<const char *>(array);
  for (int32_t i = 0; i < count; ++i) {
    if (std::memcmp(p + static_cast<int64_t>(i) * width, key, static_cast<size_t>(width)) == 0) {
      return i;
    }
  }
  return count;
}

// Falls back to 1 when the session has no encoding or reports no positive size, so a buffer size
// multiplied by it cannot drop to zero.
int32_t zmbcsmax(void) {
  qvencoding *enc = qrn_kernel != nullptr ? qrn_kernel->encoding : nullptr;
  if (enc == nullptr || enc->maxbytes == nullptr) return 1;
  const int32_t n = enc->maxbytes(enc);
  return n > 0 ? n : 1;
}

zpool *zeffpool(void) { return qrn_host->hostpool; }

// Callers must go on with the returned address and record the new capacity themselves.
void *zeffgrow(void *block, int32_t oldcap, int32_t newcap, int32_t elemsize) {
  void *grown = qvpoolrealloc(zeffpool(), block, static_cast<int64_t>(oldcap) * elemsize,
                              static_cast<int64_t>(newcap) * elemsize, zeff_growflags);
  if (grown == nullptr) qvfail(qvrc_nomem, 0);
  return grown;
}

zeffspec *zeffnew(int32_t withname) {
  zeffspec *e = static_cast<zeffspec *>(zpoolalloc(zeffpool(), sizeof(zeffspec)));
  if (e == nullptr) qvfail(qvrc_nomem, 0);
  if (withname) {
    zeffparse *ep = zeffstate();
    const int32_t limit = ep != nullptr ? ep->namelimit : 0;
    // Room in bytes for the name limit and a NUL, with a floor of 25 characters: a limit of 32 at
    // 4 bytes per character gives 33 * 4 = 132.
    zeffnamebuf(e, (limit + 1 > 25 ? limit + 1 : 25) * zmbcsmax());
  }
  return e;
}

// A buffer that is too small is replaced without copying its text, so the name has to be written
// after this call.
void zeffnamebuf(zeffspec *effect, int32_t bytes) {
  if (effect->name != nullptr && effect->namecap >= bytes) return;
  char *buf = static_cast<char *>(zpoolalloc(zeffpool(), bytes));
  if (buf == nullptr) qvfail(qvrc_nomem, 0);
  effect->name = buf;
  effect->namecap = bytes;
}

// The name buffer stays in the pool until the pool goes.
void zefffree(void *, zeffspec *effect) {
  if (effect == nullptr) return;
  zpool *pool = zeffpool();
  // A capacity above zero marks a list block to give back to the pool; a list with capacity 0 is
  // left alone.
  if (effect->capcont > 0) zpoolfree(pool, effect->cont);
  if (effect->capcross > 0) zpoolfree(pool, effect->cross);
  if (effect->capnest > 0) zpoolfree(pool, effect->nest);
  if (effect->capnestv > 0) zpoolfree(pool, effect->nestv);
  if (effect->capvalues > 0) zpoolfree(pool, effect->values);
  zpoolfree(pool, effect);
}

// The caller keeps the chain's tail link right when it removes the last effect.
void zeffunlink(zeffspec **head, zeffspec *effect) {
  if (*head == effect) {
    *head = effect->next;
  } else {
    for (zeffspec *p = *head; p != nullptr; p = p->next) {
      if (p->next == effect) {
        p->next = effect->next;
        break;
      }
    }
  }
  // Frees the effect even when the search did not meet it in the chain. This comes last because
  // the relinking above reads its next field.
  zefffree(nullptr, effect);
}

// The tail is the address of the chain's last link. For an empty chain that is the head itself, so
// the first effect needs no special case.
void zeffappend(zeffspec ***tail, zeffspec *effect) {
  effect->next = nullptr;
  **tail = effect;
  *tail = &effect->next;
}

}  // extern "C"
