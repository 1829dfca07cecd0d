// "qvsorttree": ordered trees of the caller's nodes over their first 16 bytes. The left word
// holds the left child with the node's balance in its two low bits; the right word holds the
// right child, or, with its low bit set, a thread to the node's in-order successor (0 for the
// last node), so that next needs only the node. Height-balanced (AVL).
#pragma once

#include <memory>

#include "host/extmods.h"
#include "zuv/ext/modules.h"

namespace zuv::threads {

// The factory of the registry; pool is not used.
std::unique_ptr<ext::Module> make_sort_tree_module(zpool *pool);

}  // namespace zuv::threads
