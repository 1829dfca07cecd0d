// Open-addressing hash set of chain effects in the parser's pool; it goes with the pool, so
// nothing frees it. Values are hashed only by their count: equality compares them blank-padded.
#include "levels/effindex.h"

#include <cstring>

#include "base/services.h"
#include "host/failure.h"
#include "levels/effintern.h"

namespace {

// A null effect marks an empty slot. The hash is kept beside the effect so that growth and probing
// need not read its lists again; those lists must therefore stay as they are once the effect is in
// the set.
struct slot_entry {
  zeffspec *effect;
  uint64_t hash;
  double position;
};

struct chain_index {
  slot_entry *slots;
  int64_t capacity;  // a power of two
  int64_t used;
};

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

// The count goes in ahead of the entries, so cont {1} with cross {2} and cont {1, 2} with an empty
// cross feed different sequences. Entry order counts too: equal effects must hold their lists in
// the same order.
uint64_t mix_list(uint64_t h, int32_t n, const int32_t *list) {
  h = mix(h, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) h = mix(h, static_cast<uint32_t>(list[i]));
  return h;
}

uint64_t hash_of(const zeffspec *e) {
  uint64_t h = mix_list(0, e->ncont, e->cont);
  h = mix_list(h, e->ncross, e->cross);
  h = mix_list(h, e->nnest, e->nest);
  h = mix_list(h, e->nnestv, e->nestv);
  h = mix(h, static_cast<uint32_t>(e->nvalues));
  return mix(h, static_cast<uint32_t>(e->kind));
}

slot_entry *new_slots(int64_t capacity) {
  auto *slots = static_cast<slot_entry *>(zpoolalloc(zeffpool(), capacity * int64_t{sizeof(slot_entry)}));
  if (slots == nullptr) qvfail(qvrc_nomem, 0);
  std::memset(slots, 0, sizeof(slot_entry) * static_cast<size_t>(capacity));
  return slots;
}

void place(chain_index *ix, const slot_entry &entry) {
  // The mask stands for a modulo because the capacity is a power of two: with 16 slots, hash 35
  // starts at slot 3, and the probe wraps from 15 to 0.
  int64_t at = static_cast<int64_t>(entry.hash & static_cast<uint64_t>(ix->capacity - 1));
  while (ix->slots[at].effect != nullptr) at = (at + 1) & (ix->capacity - 1);
  ix->slots[at] = entry;
}

void insert(chain_index *ix, zeffspec *effect) {
  // Grows before the set gets more than half full: with 16 slots the ninth effect gives 9 * 2 = 18
  // and doubles them. The empty slots that remain are what ends the probe loops.
  if ((ix->used + 1) * 2 > ix->capacity) {
    slot_entry *old = ix->slots;
    const int64_t oldcap = ix->capacity;
    ix->capacity = oldcap * 2;
    ix->slots = new_slots(ix->capacity);
    for (int64_t i = 0; i < oldcap; ++i) {
      if (old[i].effect != nullptr) place(ix, old[i]);
    }
    zpoolfree(zeffpool(), old);
  }
  // The number of effects inserted so far is the new one's zero-based place, provided that effects
  // arrive in chain order.
  place(ix, slot_entry{effect, hash_of(effect), static_cast<double>(ix->used)});
  ++ix->used;
}

chain_index *index_of(void **index, zeffspec *head) {
  if (*index != nullptr) return static_cast<chain_index *>(*index);
  auto *ix = static_cast<chain_index *>(zpoolalloc(zeffpool(), sizeof(chain_index)));
  if (ix == nullptr) qvfail(qvrc_nomem, 0);
  ix->capacity = 16;
  ix->used = 0;
  ix->slots = new_slots(ix->capacity);
  *index = ix;
  for (zeffspec *c = head; c != nullptr; c = c->next) insert(ix, c);
  return ix;
}

}  // namespace

extern "C" {

zeffspec *zeffindexfind(void **index, zeffspec *head, const zeffspec *effect, double *position) {
  chain_index *ix = index_of(index, head);
  const uint64_t h = hash_of(effect);
  // A CONTRAST statement may have chained effects equal here; the walk found the first.
  const slot_entry *first = nullptr;
  for (int64_t at = static_cast<int64_t>(h & static_cast<uint64_t>(ix->capacity - 1)); ix->slots[at].effect != nullptr;
       at = (at + 1) & (ix->capacity - 1)) {
    const slot_entry &s = ix->slots[at];
    // The probe goes on past a match: growth places entries again in slot order, so an equal
    // effect from later in the chain may come up first. The lowest position wins.
    if (s.hash != h || (first != nullptr && first->position < s.position)) continue;
    int32_t order = 0;
    zeffcmp(effect, s.effect, 0, &order);
    if (order == 0) first = &s;
  }
  *position = first != nullptr ? first->position : static_cast<double>(ix->used);
  return first != nullptr ? first->effect : nullptr;
}

void zeffindexadd(void **index, zeffspec *effect) {
  // Without an index there is nothing to update: the first search builds it from the whole chain,
  // this effect included.
  if (*index != nullptr) insert(static_cast<chain_index *>(*index), effect);
}

}  // extern "C"
