// Ordered-tree services: height-balanced trees of the caller's own records, each headed by a
// ztrenode (left link, right link, balance), keys compared as unsigned bytes. The head is the
// module's own tree head, so the module can walk the trees built here and these services can
// list trees the module built. Nodes belong to the caller; nothing is allocated per node.
#include <array>
#include <cstring>
#include <vector>

#include "host/tree.h"
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

// An AVL tree of height 96 would need more nodes than memory holds.
constexpr size_t kMaxDepth = 96;

[[noreturn]] void misuse(const char *what) {
  MessageArg text;
  text.text = what;
  Host::current().fail_step("bug", {text});
}

bool balance_ok(const ztrenode *n) { return n->balance >= -1 && n->balance <= 1; }

// The child on side d (-1 left, +1 right).
ztrenode *&child(ztrenode *n, int d) { return d < 0 ? n->left : n->right; }

// Restores the balance of q's subtree, which leans to side d and has grown there by one more
// level; returns the subtree's new root.
ztrenode *rebalance(ztrenode *q, int d) {
  ztrenode *c = child(q, d);
  if (c->balance == d) {  // the outer grandchild grew: one rotation
    child(q, d) = child(c, -d);
    child(c, -d) = q;
    q->balance = 0;
    c->balance = 0;
    return c;
  }
  ztrenode *g = child(c, -d);  // the inner grandchild grew: two rotations
  child(c, -d) = child(g, d);
  child(q, d) = child(g, -d);
  child(g, d) = c;
  child(g, -d) = q;
  q->balance = static_cast<int16_t>(g->balance == d ? -d : 0);
  c->balance = static_cast<int16_t>(g->balance == -d ? d : 0);
  g->balance = 0;
  return g;
}

void *svc_treeins(void **root_address, void *new_node, int32_t keylen, int32_t keyoff) {
  if (root_address == nullptr || new_node == nullptr) misuse("qvtreeins was given a null address");
  if (keylen < 0 || keyoff < 0) misuse("qvtreeins was given a negative key length or offset");
  auto **root = reinterpret_cast<ztrenode **>(root_address);
  auto *node = static_cast<ztrenode *>(new_node);
  const auto key_of = [keyoff](const ztrenode *n) { return reinterpret_cast<const unsigned char *>(n) + keyoff; };

  std::array<ztrenode *, kMaxDepth> path;
  std::array<int, kMaxDepth> side;
  size_t depth = 0;
  for (ztrenode *p = *root; p != nullptr;) {
    if (!balance_ok(p)) misuse("qvtreeins was given a tree that is being walked or is damaged");
    const int c = std::memcmp(key_of(node), key_of(p), static_cast<size_t>(keylen));
    if (c == 0) return p;
    if (depth == kMaxDepth) misuse("qvtreeins was given a tree that is not balanced");
    path[depth] = p;
    side[depth] = c < 0 ? -1 : 1;
    p = child(p, side[depth]);
    ++depth;
  }

  node->left = nullptr;
  node->right = nullptr;
  node->balance = 0;
  if (depth == 0) {
    *root = node;
    return node;
  }
  child(path[depth - 1], side[depth - 1]) = node;
  // Walk back up while subtrees grow; the first leaning node either evens out or rotates.
  for (size_t i = depth; i-- > 0;) {
    ztrenode *q = path[i];
    const int d = side[i];
    if (q->balance == 0) {
      q->balance = static_cast<int16_t>(d);
      continue;
    }
    if (q->balance == -d) {
      q->balance = 0;
      break;
    }
    ztrenode *top = rebalance(q, d);
    if (i == 0) {
      *root = top;
    } else {
      child(path[i - 1], side[i - 1]) = top;
    }
    break;
  }
  return node;
}

// Turns any binary search tree with this head into its ascending list: afterwards the word at
// offset 0 of each node points to the next node (null after the last). Result: the first node.
void *svc_treelist(void *root_node) {
  auto *root = static_cast<ztrenode *>(root_node);
  if (root == nullptr) return nullptr;
  if (!balance_ok(root)) misuse("qvtreelist was given a tree that is being walked or is damaged");
  std::vector<ztrenode *> pending;
  pending.reserve(kMaxDepth);
  ztrenode *first = nullptr;
  ztrenode *last = nullptr;
  ztrenode *p = root;
  while (p != nullptr || !pending.empty()) {
    for (; p != nullptr; p = p->left) pending.push_back(p);
    ztrenode *n = pending.back();
    pending.pop_back();
    // n's left subtree is listed, so its left link is free; last's was freed earlier.
    if (last == nullptr) {
      first = n;
    } else {
      last->left = n;
    }
    last = n;
    p = n->right;
  }
  last->left = nullptr;
  return first;
}

}  // namespace

void install_tree_services(ServiceTable &t) {
  t.install<qvservice::qvtreeins>(svc_treeins);
  t.install<qvservice::qvtreelist>(svc_treelist);
}

}  // namespace zuv
