#include "levels/avl.h"

#include <cstring>

#include "levels/effparse.h"

namespace {

// Path stacks: an AVL tree of height 90 would need more nodes than an address space holds.
constexpr int insert_depth = 90;
constexpr int delete_depth = 91;

bool is_thread(uintptr_t link) { return (link & 1) != 0; }
bool is_child(uintptr_t link) { return link != 0 && !is_thread(link); }
zavlnode *node_of(uintptr_t link) { return reinterpret_cast<zavlnode *>(link & ~uintptr_t{1}); }
uintptr_t child_to(const zavlnode *n) { return reinterpret_cast<uintptr_t>(n); }
uintptr_t thread_to(const zavlnode *n) { return reinterpret_cast<uintptr_t>(n) | 1; }

// Links by side: 0 left, 1 right. Balances by sign: -1 left, +1 right.
uintptr_t &link(zavlnode *n, int side) { return side != 0 ? n->right : n->left; }
int16_t lean(int side) { return side != 0 ? 1 : -1; }

enum class KeyKind { bytes, integer, effect };

// Effect keys: the word at key offset + 24 points to the parsed effect.
constexpr int32_t effect_word = 24;

const zeffspec *effect_at(const void *record, int32_t offset) {
  const zeffspec *e;
  std::memcpy(&e, static_cast<const char *>(record) + offset + effect_word, sizeof e);
  return e;
}

struct Key {
  const void *key;
  int32_t offset;
  int32_t length;  // bytes: the key length; effect: the compare flag
  KeyKind kind;

  int compare(const zavlnode *n) const {
    if (kind == KeyKind::effect) {
      int32_t order = 0;
      zeffcmp(static_cast<const zeffspec *>(key), effect_at(n, offset), length, &order);
      return order;
    }
    const char *nk = reinterpret_cast<const char *>(n) + offset;
    if (kind == KeyKind::bytes) {
      const int c = std::memcmp(key, nk, length > 0 ? static_cast<size_t>(length) : 0);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    int32_t a, b;
    std::memcpy(&a, key, sizeof a);
    std::memcpy(&b, nk, sizeof b);
    return a < b ? -1 : (a > b ? 1 : 0);
  }
};

Key key_of(const zavlnode *node, int32_t offset, int32_t length, KeyKind kind) {
  if (kind == KeyKind::effect) return {effect_at(node, offset), offset, length, kind};
  return {reinterpret_cast<const char *>(node) + offset, offset, length, kind};
}

// Rebalances the subtree of q, two levels higher on side h than on the other; returns its new
// root. A child slot that the rotation empties becomes a thread to the node that took the
// place above it.
zavlnode *rotate(zavlnode *q, int h) {
  const int16_t sh = lean(h);
  zavlnode *x = node_of(link(q, h));
  if (x->balance != -sh) {
    const uintptr_t inner = link(x, 1 - h);
    link(q, h) = is_thread(inner) ? thread_to(x) : inner;
    link(x, 1 - h) = child_to(q);
    if (x->balance == sh) {
      q->balance = 0;
      x->balance = 0;
    } else {  // a balanced child, only after a deletion: the height stays
      q->balance = sh;
      x->balance = static_cast<int16_t>(-sh);
    }
    return x;
  }
  zavlnode *w = node_of(link(x, 1 - h));
  const uintptr_t outer = link(w, h);
  const uintptr_t inner = link(w, 1 - h);
  link(x, 1 - h) = is_thread(outer) ? thread_to(w) : outer;
  link(q, h) = is_thread(inner) ? thread_to(w) : inner;
  link(w, h) = child_to(x);
  link(w, 1 - h) = child_to(q);
  q->balance = static_cast<int16_t>(w->balance == sh ? -sh : 0);
  x->balance = static_cast<int16_t>(w->balance == -sh ? sh : 0);
  w->balance = 0;
  return w;
}

// Hangs a new subtree root where path entry i was: below entry i - 1 or as the tree's root.
void replace_at(zavlnode **root, zavlnode *const *path, const int *side, int i, zavlnode *top) {
  if (i == 0) {
    *root = top;
  } else {
    link(path[i - 1], side[i - 1]) = child_to(top);
  }
}

zavlnode *insert(zavlnode **root, zavlnode *node, const Key &key) {
  if (*root == nullptr) {
    node->left = thread_to(nullptr);
    node->right = thread_to(nullptr);
    node->balance = 0;
    *root = node;
    return node;
  }
  zavlnode *path[insert_depth];
  int side[insert_depth];
  int k = 0;
  zavlnode *p = *root;
  for (;;) {
    const int c = key.compare(p);
    if (c == 0) return p;
    path[k] = p;
    side[k] = c > 0 ? 1 : 0;
    if (is_thread(link(p, side[k]))) break;
    p = node_of(link(p, side[k]));
    ++k;
  }
  const int s = side[k];
  ++k;
  // The new leaf takes over its parent's thread on its side and threads back to the parent.
  link(node, s) = link(p, s);
  link(node, 1 - s) = thread_to(p);
  node->balance = 0;
  link(p, s) = child_to(node);

  for (int i = k - 1; i >= 0; --i) {
    zavlnode *q = path[i];
    const int16_t d = lean(side[i]);
    if (q->balance == 0) {
      q->balance = d;  // grew on that side; the growth goes on upward
      continue;
    }
    if (q->balance == -d) {
      q->balance = 0;
      break;
    }
    replace_at(root, path, side, i, rotate(q, side[i]));
    break;
  }
  return node;
}

zavlnode *find(zavlnode *root, const Key &key) {
  zavlnode *p = root;
  while (p != nullptr) {
    const int c = key.compare(p);
    if (c == 0) return p;
    const uintptr_t next = c < 0 ? p->left : p->right;
    if (is_thread(next)) return nullptr;
    p = node_of(next);
  }
  return nullptr;
}

// The last node reached from n by following side links (the extreme of n's subtree).
zavlnode *extreme(zavlnode *n, int side) {
  while (is_child(link(n, side))) n = node_of(link(n, side));
  return n;
}

zavlnode *remove(zavlnode **root, const Key &key) {
  zavlnode *path[delete_depth];
  int side[delete_depth];
  int k = 0;
  zavlnode *p = *root;
  if (p == nullptr) return nullptr;
  for (;;) {
    const int c = key.compare(p);
    if (c == 0) break;
    path[k] = p;
    side[k] = c > 0 ? 1 : 0;
    const uintptr_t next = link(p, side[k]);
    if (is_thread(next)) return nullptr;
    p = node_of(next);
    ++k;
  }

  if (is_thread(p->left) || is_thread(p->right)) {
    // At most one child: unlink p directly.
    uintptr_t replacement;
    if (is_thread(p->left) && is_thread(p->right)) {
      replacement = k == 0 ? 0 : link(p, side[k - 1]);  // the parent inherits p's thread
    } else {
      const int e = is_thread(p->left) ? 1 : 0;  // the side of the one child
      zavlnode *t = extreme(node_of(link(p, e)), 1 - e);
      link(t, 1 - e) = link(p, 1 - e);
      replacement = link(p, e);
    }
    if (k == 0) {
      *root = replacement == 0 ? nullptr : node_of(replacement);
    } else {
      link(path[k - 1], side[k - 1]) = replacement;
    }
  } else {
    // Two children: the in-order neighbour on the heavier (or, when even, the left) side
    // takes p's place, links and balance.
    const int e = p->balance <= 0 ? 0 : 1;
    const int j = k;
    path[k] = p;
    side[k] = e;
    ++k;
    zavlnode *r = node_of(link(p, e));
    zavlnode *s = r;
    if (is_child(link(r, 1 - e))) {
      zavlnode *parent = r;
      path[k] = r;
      side[k] = 1 - e;
      ++k;
      s = node_of(link(r, 1 - e));
      while (is_child(link(s, 1 - e))) {
        parent = s;
        path[k] = s;
        side[k] = 1 - e;
        ++k;
        s = node_of(link(s, 1 - e));
      }
      const uintptr_t inner = link(s, e);
      link(parent, 1 - e) = is_thread(inner) ? thread_to(s) : inner;
      link(s, e) = link(p, e);
    }
    link(s, 1 - e) = link(p, 1 - e);
    // p's neighbour on the other side threaded to p; it now threads to s.
    link(extreme(node_of(link(p, 1 - e)), e), e) = thread_to(s);
    s->balance = p->balance;
    path[j] = s;
    replace_at(root, path, side, j, s);
  }

  for (int i = k - 1; i >= 0; --i) {
    zavlnode *q = path[i];
    const int16_t d = lean(side[i]);  // q's subtree on this side became lower
    if (q->balance == 0) {
      q->balance = static_cast<int16_t>(-d);
      break;
    }
    if (q->balance == d) {
      q->balance = 0;
      continue;
    }
    const bool lower = node_of(link(q, 1 - side[i]))->balance != 0;
    replace_at(root, path, side, i, rotate(q, 1 - side[i]));
    if (!lower) break;
  }
  p->left = 0;
  p->right = 0;
  return p;
}

zavlnode *step(zavlnode *node, int side) {
  const uintptr_t l = link(node, side);
  if (l == 0) return nullptr;
  if (is_thread(l)) return node_of(l);  // null for the value 1
  return extreme(node_of(l), 1 - side);
}

}  // namespace

extern "C" {

zavlnode *zavlins(zavlnode **root, zavlnode *node, int32_t keyoff, int32_t keylen) {
  return insert(root, node, key_of(node, keyoff, keylen, KeyKind::bytes));
}

zavlnode *zavlinsi(zavlnode **root, zavlnode *node, int32_t keyoff) {
  return insert(root, node, key_of(node, keyoff, 0, KeyKind::integer));
}

zavlnode *zavlinse(zavlnode **root, zavlnode *node, int32_t keyoff, int32_t flag) {
  return insert(root, node, key_of(node, keyoff, flag, KeyKind::effect));
}

zavlnode *zavlfind(zavlnode *root, const void *key, int32_t keyoff, int32_t keylen) {
  return find(root, Key{key, keyoff, keylen, KeyKind::bytes});
}

zavlnode *zavlfindi(zavlnode *root, const int32_t *key, int32_t keyoff) {
  return find(root, Key{key, keyoff, 0, KeyKind::integer});
}

zavlnode *zavlfinde(zavlnode *root, const void *key, int32_t keyoff, int32_t flag) {
  return find(root, key_of(static_cast<const zavlnode *>(key), keyoff, flag, KeyKind::effect));
}

zavlnode *zavldel(zavlnode **root, const void *key, int32_t keyoff, int32_t keylen) {
  return remove(root, Key{key, keyoff, keylen, KeyKind::bytes});
}

zavlnode *zavldeli(zavlnode **root, const int32_t *key, int32_t keyoff) {
  return remove(root, Key{key, keyoff, 0, KeyKind::integer});
}

zavlnode *zavlfirst(zavlnode *root) { return root == nullptr ? nullptr : extreme(root, 0); }

zavlnode *zavllast(zavlnode *root) { return root == nullptr ? nullptr : extreme(root, 1); }

zavlnode *zavlnext(zavlnode *node) { return step(node, 1); }

zavlnode *zavlprev(zavlnode *node) { return step(node, 0); }

zavlnode *zavlthread(zavlnode *root) {
  zavlnode *first = zavlfirst(root);
  zavlnode *prev = nullptr;
  for (zavlnode *n = first; n != nullptr;) {
    zavlnode *next = zavlnext(n);  // before n's links are rewritten
    n->left = thread_to(prev);
    n->right = thread_to(next);
    prev = n;
    n = next;
  }
  return first;
}

}  // extern "C"
