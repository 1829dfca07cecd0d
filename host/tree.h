// The head of a node of an ordered tree, shared by the module's balanced trees and the host's
// ordered-tree services, so that each side can walk or list trees the other built. The
// caller's data follows the head; the key lies at an offset the caller passes on every call.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ztrenode {
  struct ztrenode *left;   // +0  left child, null when none
  struct ztrenode *right;  // +8  right child, null when none
  int16_t balance;         // +16 -1 left subtree one level higher, 0 equal, +1 right higher
  uint8_t reserved18[6];   // +18 not touched by either side
};

}  // extern "C"

static_assert(offsetof(ztrenode, left) == 0);
static_assert(offsetof(ztrenode, right) == 8);
static_assert(offsetof(ztrenode, balance) == 16);
static_assert(sizeof(ztrenode) == 24);
