#include "base/tree.h"

#include <cmath>
#include <cstring>

#include "base/globals.h"
#include "base/services.h"
#include "host/failure.h"

namespace {

constexpr uint32_t walk_flags = 0x2004;

int32_t default_compare(const void *a, const void *b, int32_t keylen, int32_t keyoff) {
  const char *ka = static_cast<const char *>(a) + keyoff;
  const char *kb = static_cast<const char *>(b) + keyoff;
  if (keylen < 0) {
    double da, db;
    std::memcpy(&da, ka, sizeof da);
    std::memcpy(&db, kb, sizeof db);
    // Quiet comparisons: a NaN compares equal to everything and raises no flag.
    return std::isless(da, db) ? -1 : (std::isgreater(da, db) ? 1 : 0);
  }
  return std::memcmp(ka, kb, static_cast<size_t>(keylen));
}

struct Compare {
  int32_t keylen;
  int32_t keyoff;
  ztrecmp_fn routine;
  int32_t operator()(const void *a, const ztrenode *b) const {
    return routine != nullptr ? routine(a, b, keylen, keyoff) : default_compare(a, b, keylen, keyoff);
  }
};

// The child on side d: the left one for d < 0, the right one otherwise.
ztrenode *&child(ztrenode *n, int d) { return d < 0 ? n->left : n->right; }

// Rebalances the subtree of node q, which leans to side d and has just grown there by one
// level; returns the subtree's new root.
ztrenode *rotate(ztrenode *q, int d) {
  ztrenode *c = child(q, d);
  if (c->balance == d) {
    child(q, d) = child(c, -d);
    child(c, -d) = q;
    q->balance = 0;
    c->balance = 0;
    return c;
  }
  ztrenode *g = child(c, -d);
  child(c, -d) = child(g, d);
  child(q, d) = child(g, -d);
  child(g, d) = c;
  child(g, -d) = q;
  q->balance = static_cast<int16_t>(g->balance == d ? -d : 0);
  c->balance = static_cast<int16_t>(g->balance == -d ? d : 0);
  g->balance = 0;
  return g;
}

void end_walk(ztrenode *root, ztrewalk *walk) {
  root->balance = walk->root.balance;
  root->left = walk->root.left;
  zpool *pool = qrn_host->hostpool;
  pool->free(pool, walk, -1, 4);
}

}  // namespace

extern "C" {

ztrenode *ztrebld(ztrenode **root, ztrenode *node, int32_t keylen, int32_t keyoff, ztrecmp_fn cmp) {
  if (*root == nullptr) {
    node->left = nullptr;
    node->right = nullptr;
    node->balance = 0;
    *root = node;
    return node;
  }
  const Compare compare{keylen, keyoff, cmp};

  // Descend, remembering the last node that leans (the critical node: only there can the
  // tree go out of balance) and its parent.
  ztrenode *critical = *root;
  ztrenode *critical_parent = nullptr;
  ztrenode *parent = nullptr;
  int32_t c = 0;
  for (ztrenode *p = *root; p != nullptr; p = c < 0 ? p->left : p->right) {
    c = compare(node, p);
    if (c == 0) return p;
    if (p->balance != 0) {
      critical = p;
      critical_parent = parent;
    }
    parent = p;
  }
  node->left = nullptr;
  node->right = nullptr;
  node->balance = 0;
  child(parent, c) = node;

  // Every node between the critical node and the new one now leans towards the new one.
  const int d = compare(node, critical) < 0 ? -1 : 1;
  for (ztrenode *p = child(critical, d); p != node;) {
    c = p != nullptr ? compare(node, p) : 0;
    if (c == 0) {
      qvbug("ztrebld: invalid compare");
      return nullptr;
    }
    p->balance = static_cast<int16_t>(c < 0 ? -1 : 1);
    p = child(p, c);
  }

  if (critical->balance == 0) {
    critical->balance = static_cast<int16_t>(d);
  } else if (critical->balance == -d) {
    critical->balance = 0;
  } else {
    ztrenode *top = rotate(critical, d);
    if (critical_parent == nullptr) {
      *root = top;
    } else if (critical_parent->left == critical) {
      critical_parent->left = top;
    } else {
      critical_parent->right = top;
    }
  }
  return node;
}

ztrenode *ztrefind(ztrenode **root, const void *key, int32_t keylen, int32_t keyoff, ztrecmp_fn cmp) {
  const Compare compare{keylen, keyoff, cmp};
  ztrenode *p = *root;
  while (p != nullptr) {
    const int32_t c = compare(key, p);
    if (c == 0) return p;
    p = c < 0 ? p->left : p->right;
  }
  return nullptr;
}

ztrenode *ztreord(ztrenode *root) {
  if (root == nullptr) return nullptr;
  ztrewalk *walk;
  ztrenode *from;
  if (root->balance != ztrewalk_mark) {
    zpool *pool = qrn_host->hostpool;
    walk = static_cast<ztrewalk *>(pool->alloc(pool, sizeof(ztrewalk), walk_flags));
    if (walk == nullptr) {
      qvfail(qvrc_nomem, 0);
      return nullptr;
    }
    std::memcpy(&walk->root, root, sizeof(ztrenode));
    root->balance = ztrewalk_mark;
    root->left = reinterpret_cast<ztrenode *>(walk);
    walk->slots[0] = nullptr;
    walk->top = &walk->slots[0];
    from = &walk->root;  // stands for the root, whose left link now holds the walk block
  } else {
    walk = reinterpret_cast<ztrewalk *>(root->left);
    from = (*walk->top--)->right;  // the node returned last is done; its right subtree is next
  }

  for (ztrenode *p = from; p != nullptr; p = p->left) {
    if (walk->top == &walk->slots[ztrewalk_depth]) {
      qvbug("ZTREORD: overflow stack");
      walk->top = &walk->slots[0];
      break;
    }
    *++walk->top = p;
  }
  if (walk->top != &walk->slots[0]) {
    ztrenode *next = *walk->top;
    return next == &walk->root ? root : next;
  }
  end_walk(root, walk);
  return nullptr;
}

void ztreordend(ztrenode *root) {
  if (root == nullptr || root->balance != ztrewalk_mark) return;
  end_walk(root, reinterpret_cast<ztrewalk *>(root->left));
}

}  // extern "C"
