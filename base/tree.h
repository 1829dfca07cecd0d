// Height-balanced (AVL) binary trees whose nodes are the callers' own records, each starting
// with a ztrenode head. The library rewrites only links and balances; it never allocates or
// frees nodes, and only a walk takes a block of memory (from the host's second pool).
//
// Keys: with a comparison routine it decides; otherwise a positive key length compares that
// many bytes as unsigned values and a negative one compares one double.
#pragma once

#include <cstdint>

#include "host/tree.h"

extern "C" {

// (node being inserted or the search key record, node of the tree, key length, key offset)
// -> negative, 0 or positive as the first sorts before, with or after the second.
typedef int32_t (*ztrecmp_fn)(const void *a, const void *b, int32_t keylen, int32_t keyoff);

// While a walk is open the root's balance holds this mark and its left link the walk block.
inline constexpr int16_t ztrewalk_mark = 17;
inline constexpr int32_t ztrewalk_depth = 960;

// The state of an open walk: the root's saved head (its links and the eight bytes from its
// balance on; it stands for the root on the stack), then the stack with a null marker at its
// bottom, then the address of its top entry.
struct ztrewalk {
  ztrenode root;
  ztrenode *slots[ztrewalk_depth + 1];  // slots[0] is the bottom marker
  ztrenode **top;
};
static_assert(sizeof(ztrewalk) == 965 * 8);

// Inserts node unless a node with an equal key is in the tree. Result: node when inserted,
// the node already there otherwise, null after an inconsistent comparison (reported as an
// internal problem).
ztrenode *ztrebld(ztrenode **root, ztrenode *node, int32_t keylen, int32_t keyoff, ztrecmp_fn cmp);

// The node whose key equals that of the key record (node-shaped, key at the offset), or null.
ztrenode *ztrefind(ztrenode **root, const void *key, int32_t keylen, int32_t keyoff, ztrecmp_fn cmp);

// One step of an in-order walk: call with the same root until it returns null; each node comes
// back once, in ascending key order. The tree must not change while a walk is open, and a tree
// has at most one open walk. Fails the step with 1016 when the walk block cannot be had.
ztrenode *ztreord(ztrenode *root);

// Ends an open walk early, restoring the root; does nothing when no walk is open.
void ztreordend(ztrenode *root);

}  // extern "C"
