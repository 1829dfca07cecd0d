// Threaded AVL trees: height-balanced trees whose empty child links are threads to the in-order
// neighbours, so a tree walks forwards and backwards without a stack or parent links. Nodes are
// the callers' own records starting with a zavlnode head (at least 2-byte aligned); the key is
// at a byte offset passed on every call. The library never allocates.
//
// A link with its low bit 0 is a child pointer; with its low bit 1 it is a thread: the address
// of the in-order predecessor (left link) or successor (right link) with the low bit set, or
// the value 1 alone when there is no such neighbour. A removed node has both links 0.
//
// The tree's general routines zavldel, zavlfinde, zavlinse, zavllast, zavlprev and zavlthread
// have no caller in the module; they complete the tree that the effect parser and the constructed
// effects use, and its tests keep them working.
#pragma once

#include <cstdint>

extern "C" {

struct zavlnode {
  uintptr_t left;   // +0
  uintptr_t right;  // +8
  int16_t balance;  // +16 -1 left subtree one higher, 0 equal, +1 right subtree one higher
};

// Insert: the new node when inserted, the node with an equal key otherwise (nothing changes).
// Byte keys compare as unsigned bytes over keylen bytes; integer keys are signed 32-bit;
// effect keys are parsed effects, pointed to by the word at key offset + 24 of the node and
// ordered as zeffcmp orders them (flag is its contrast flag).
zavlnode *zavlins(zavlnode **root, zavlnode *node, int32_t keyoff, int32_t keylen);
zavlnode *zavlinsi(zavlnode **root, zavlnode *node, int32_t keyoff);
zavlnode *zavlinse(zavlnode **root, zavlnode *node, int32_t keyoff, int32_t flag);

// Find: the node whose key equals the key bytes (the integer at *key; the effect that the word
// at key offset + 24 of the node-shaped key record points to), or null.
zavlnode *zavlfind(zavlnode *root, const void *key, int32_t keyoff, int32_t keylen);
zavlnode *zavlfindi(zavlnode *root, const int32_t *key, int32_t keyoff);
zavlnode *zavlfinde(zavlnode *root, const void *key, int32_t keyoff, int32_t flag);

// Delete: the removed node with both links 0, or null when no node has the key.
zavlnode *zavldel(zavlnode **root, const void *key, int32_t keyoff, int32_t keylen);
zavlnode *zavldeli(zavlnode **root, const int32_t *key, int32_t keyoff);

zavlnode *zavlfirst(zavlnode *root);  // smallest key; null for null
zavlnode *zavllast(zavlnode *root);   // largest key; null for null
zavlnode *zavlnext(zavlnode *node);   // in-order successor; null after the last
zavlnode *zavlprev(zavlnode *node);   // in-order predecessor; null before the first

// Rewrites every link as a thread to the previous or next node in key order (the tree shape is
// lost; zavlnext and zavlprev still walk the list). Result: the first node, null for null.
zavlnode *zavlthread(zavlnode *root);

}  // extern "C"
