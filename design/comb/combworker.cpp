// The worker of the threaded combination pass: waits for its buffer, puts every effect's key
// of every record into a tree of its own, and hands the buffer back. It touches only its own
// slot, buffer, trees and node pools.
#include <cstring>

#include "base/globals.h"
#include "base/objmsg.h"
#include "design/comb/combkeys.h"
#include "design/comb/combthread.h"
#include "levels/levthr.h"

namespace {

constexpr uint32_t kOk = 0;

// The next free node of effect k's block, a new block from its pool when this one is full.
uint8_t *next_node(zthrslot &w, int32_t k, int32_t size) {
  if (w.cused[k] == w.ccap[k]) {
    auto *b = static_cast<uint8_t *>(w.cpools[k]->alloc2(w.cpools[k], int64_t{w.ccap[k]} * size, 0));
    if (b == nullptr) return nullptr;
    w.cblocks[k] = b;
    w.cused[k] = 0;
  }
  return w.cblocks[k] + static_cast<int64_t>(w.cused[k]) * size;
}

uint32_t one_buffer(zthrslot &w) {
  const zthrbuf &b = *w.block;
  const zdesinfo &d = *b.design;
  for (int32_t row = 0; row < b.rows; ++row) {
    std::memcpy(w.levcopy, b.buffer + static_cast<int64_t>(row) * b.rowsize, 4 * static_cast<size_t>(d.nclass));
    int32_t k = 0;
    for (int32_t e = 0; e < d.neffects; ++e) {
      const zeffect &eff = d.effects[e];
      if (eff.nclsm <= 0) continue;
      uint8_t *node = next_node(w, k, b.nodesizes[k]);
      if (node == nullptr) return qvst_kernel_nomem;
      auto *key = reinterpret_cast<int32_t *>(node + zcomb_keyoff);
      zcombkey(eff, w.levcopy, key);
      bool complete = true;
      for (int32_t m = 0; m < eff.nclsm; ++m) complete = complete && key[m] >= 0;
      // A key with no level is left out, as the serial scan leaves it out.
      if (complete) {
        std::memcpy(node + 16, &key, sizeof key);
        if (w.ctrees[k]->insert(w.ctrees[k]->state, node) == node) ++w.cused[k];
      }
      ++k;
    }
  }
  return kOk;
}

}  // namespace

extern "C" int32_t zcombthrd(void *arg) {
  // Emptied before it is handed back: from the reset on the buffer is the feeder's.
  return zthrserve(static_cast<zthrslot *>(arg), one_buffer, true);
}
