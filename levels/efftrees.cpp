// The look-up trees of the effect parser: threaded AVL trees whose nodes come from the
// parser's tree pools and mirror the lists they speed up.
#include "levels/efftrees.h"

#include <cstddef>

#include "base/globals.h"
#include "base/services.h"
#include "host/failure.h"
#include "levels/avl.h"
#include "levels/effintern.h"

namespace {

// A variable-number node: the number is the key, the entry its index in the slot.
struct number_node {
  zavlnode head;
  int32_t key;
  int32_t entry;
};

struct effect_node {
  zavlnode head;
  zeffspec *effect;
};

constexpr int32_t kNumberKey = offsetof(number_node, key);
constexpr int32_t kEffectKey = offsetof(effect_node, effect);
static_assert(sizeof(number_node) == 32 && sizeof(effect_node) == 32);

void *tree_node(zpool *pool) {
  void *node = pool != nullptr ? zpoolalloc(pool, 32) : nullptr;
  if (node == nullptr) qvfail(qvrc_nomem, 0);
  return node;
}

zavlnode **slot_tree(zeffparse *ep, int32_t slot) {
  return reinterpret_cast<zavlnode **>(slot == qrn_slot_continuous ? &ep->slot1tree : &ep->slot2tree);
}

void insert_number(zeffparse *ep, zavlnode **root, int32_t varnum, int32_t entry) {
  number_node *n = static_cast<number_node *>(tree_node(ep->treepool));
  n->key = varnum;
  n->entry = entry;
  zavlinsi(root, &n->head, kNumberKey);
}

// A slot's tree is built from the slot on first use; it then follows every change.
zavlnode **built_slot_tree(zeffparse *ep, int32_t slot) {
  zavlnode **root = slot_tree(ep, slot);
  const qvstmtslot *s = zeffslot(zeffctl()->first, slot);
  if (*root == nullptr && s != nullptr && s->data != nullptr) {
    const int32_t *numbers = static_cast<const int32_t *>(s->data);
    for (int32_t i = 0; i < s->n.count; ++i) insert_number(ep, root, numbers[i], i);
  }
  return root;
}

}  // namespace

void zefftree_newitem(zeffparse *ep) {
  if (ep->itempool != nullptr) qvpooldel(ep->itempool);
  ep->itempool = nullptr;
  if (qvpoolopen(&ep->itempool, nullptr, 1024, 6, qrn_host->task->handle) != 0) qvfail(qvrc_nomem, 0);
  ep->singletree = nullptr;
}

void zefftree_single(zeffparse *ep, int32_t entry) {
  number_node *n = static_cast<number_node *>(tree_node(ep->itempool));
  n->key = entry;
  n->entry = entry;
  zavlinsi(reinterpret_cast<zavlnode **>(&ep->singletree), &n->head, kNumberKey);
}

int32_t zefftree_slotfind(zeffparse *ep, int32_t slot, int32_t varnum) {
  zavlnode *found = zavlfindi(*built_slot_tree(ep, slot), &varnum, kNumberKey);
  return found != nullptr ? reinterpret_cast<number_node *>(found)->entry : -1;
}

void zefftree_slotadd(zeffparse *ep, int32_t slot, int32_t varnum, int32_t entry) {
  // A tree built on first use already holds what the slot holds.
  zavlnode **root = built_slot_tree(ep, slot);
  if (zavlfindi(*root, &varnum, kNumberKey) == nullptr) insert_number(ep, root, varnum, entry);
}

// The slot is about to be cut back to from entries: their numbers leave the tree with them.
void zefftree_slotdrop(zeffparse *ep, int32_t slot, int32_t from) {
  zavlnode **root = built_slot_tree(ep, slot);
  const qvstmtslot *s = zeffslot(zeffctl()->first, slot);
  if (s == nullptr || s->data == nullptr) return;
  const int32_t *numbers = static_cast<const int32_t *>(s->data);
  for (int32_t i = from; i < s->n.count; ++i) {
    zavlnode *n = zavlfindi(*root, &numbers[i], kNumberKey);
    if (n != nullptr && reinterpret_cast<number_node *>(n)->entry >= from) {
      zavldeli(root, &numbers[i], kNumberKey);
    }
  }
}

int32_t zefftree_stmthas(zeffparse *ep, const zeffspec *effect) {
  return zavlfind(static_cast<zavlnode *>(ep->stmttree), &effect, kEffectKey, sizeof effect) != nullptr;
}

void zefftree_stmtadd(zeffparse *ep, zeffspec *effect) {
  effect_node *n = static_cast<effect_node *>(tree_node(ep->treepool));
  n->effect = effect;
  zavlins(reinterpret_cast<zavlnode **>(&ep->stmttree), &n->head, kEffectKey, sizeof effect);
}
