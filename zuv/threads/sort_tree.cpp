#include "zuv/threads/sort_tree.h"

#include <array>
#include <cstring>
#include <new>
#include <type_traits>

#include "host/missing.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/host_class.h"
#include "zuv/threads/live_objects.h"
#include "zuv/threads/thread_state.h"
#include "zuv/threads/worker.h"

namespace zuv::threads {
namespace {

constexpr uint64_t kTreeMagic = 0x5354524545303031ull;  // "STREE001"
// An AVL tree of height 96 would need more nodes than memory holds.
constexpr size_t kMaxDepth = 96;

struct Links {
  uintptr_t left;   // left child | balance code
  uintptr_t right;  // right child, or successor | 1
};

// Balance codes in the left word's two low bits.
constexpr uintptr_t kBalanceMask = 3;
constexpr uintptr_t kThread = 1;

int balance(const Links *n) {
  const uintptr_t b = n->left & kBalanceMask;
  return b == 1 ? -1 : b == 2 ? 1 : 0;
}
void set_balance(Links *n, int b) {
  n->left = (n->left & ~kBalanceMask) | static_cast<uintptr_t>(b < 0 ? 1 : b > 0 ? 2 : 0);
}
Links *left(const Links *n) { return reinterpret_cast<Links *>(n->left & ~kBalanceMask); }
void set_left(Links *n, Links *c) { n->left = reinterpret_cast<uintptr_t>(c) | (n->left & kBalanceMask); }
Links *right(const Links *n) { return (n->right & kThread) ? nullptr : reinterpret_cast<Links *>(n->right); }
Links *thread_target(const Links *n) { return reinterpret_cast<Links *>(n->right & ~kThread); }
void set_right_child(Links *n, Links *c) { n->right = reinterpret_cast<uintptr_t>(c); }
void set_right_thread(Links *n, Links *successor) { n->right = reinterpret_cast<uintptr_t>(successor) | kThread; }

Links *child(const Links *n, int d) { return d < 0 ? left(n) : right(n); }
// Links a child that is not null.
void set_child(Links *n, int d, Links *c) {
  if (d < 0)
    set_left(n, c);
  else
    set_right_child(n, c);
}

// Rotations keep every thread right: a right child that leaves only ever leaves the node
// whose successor becomes the node that took its place.
Links *rotate_right(Links *q) {  // q's left child c rises
  Links *c = left(q);
  set_left(q, right(c));
  set_right_child(c, q);
  return c;
}
Links *rotate_left(Links *q) {  // q's right child c rises
  Links *c = right(q);
  Links *b = left(c);
  if (b != nullptr)
    set_right_child(q, b);
  else
    set_right_thread(q, c);
  set_left(c, q);
  return c;
}
Links *rotate(Links *q, int d) { return d < 0 ? rotate_right(q) : rotate_left(q); }

// q leans to side d and that side grew by one more level: the subtree's new root.
Links *rebalance(Links *q, int d) {
  Links *c = child(q, d);
  if (balance(c) == d) {
    Links *top = rotate(q, d);
    set_balance(q, 0);
    set_balance(c, 0);
    return top;
  }
  Links *g = child(c, -d);
  const int gb = balance(g);
  set_child(q, d, rotate(c, -d));
  Links *top = rotate(q, d);
  set_balance(q, gb == d ? -d : 0);
  set_balance(c, gb == -d ? d : 0);
  set_balance(g, 0);
  return top;
}

}  // namespace
}  // namespace zuv::threads

extern "C" struct qvtreestate {
  uint64_t magic;
  void *root;
  qvtreespec spec;
};

namespace zuv::threads {
namespace {

Links *root_of(const qvtreestate &s) { return static_cast<Links *>(s.root); }

struct TreeObject {
  qvtree record;  // first member
  qvtreestate state;
};

// The module holds the address of the first member and the host converts it back to the
// object: only a standard-layout class makes the two addresses one.
static_assert(std::is_standard_layout_v<TreeObject>);

int compare_doubles(const unsigned char *a, const unsigned char *b) {
  double x, y;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  const bool mx = is_missing(x), my = is_missing(y);
  if (mx != my) return mx ? -1 : 1;
  if (mx) {
    const int rx = missing_rank(missing_code(x)), ry = missing_rank(missing_code(y));
    return rx < ry ? -1 : rx > ry ? 1 : 0;
  }
  return x < y ? -1 : x > y ? 1 : 0;
}

int compare_ints(const unsigned char *a, const unsigned char *b, int32_t count) {
  // Offsets in size_t: 4 x count passes 32 bits for a key of more than 2^29 integers.
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    int32_t x, y;
    std::memcpy(&x, a + 4 * i, 4);
    std::memcpy(&y, b + 4 * i, 4);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int compare(const qvtreestate &s, const void *key, const Links *node) {
  const auto *k = static_cast<const unsigned char *>(key);
  const auto *n = reinterpret_cast<const unsigned char *>(node) + s.spec.keyoff;
  if (s.spec.kind == qvtree_double) return compare_doubles(k, n);
  if (s.spec.kind == qvtree_ints) return compare_ints(k, n, s.spec.keylen);
  return std::memcmp(k, n, static_cast<size_t>(s.spec.keylen));
}

qvtreestate &checked(qvtreestate *s) {
  if (s == nullptr || s->magic != kTreeMagic)
    service_failed(qvthrerr_badrecord, "a tree operation was given a record that is no tree state");
  // A planted fault: the first tree operation of a worker fails as a host service would.
  if (Worker *w = current_worker(); w != nullptr && w->take_fault(WorkerFault::pass)) {
    fail_in_worker(qvthrerr_injected);
  }
  return *s;
}

void *tree_insert(qvtreestate *state, void *node) {
  qvtreestate &s = checked(state);
  if (node == nullptr || (reinterpret_cast<uintptr_t>(node) & 7) != 0) {
    service_failed(qvthrerr_badarg, "a tree was given a node that is null or not 8-byte aligned");
  }
  auto *x = static_cast<Links *>(node);
  const void *key = reinterpret_cast<const unsigned char *>(node) + s.spec.keyoff;
  std::array<Links *, kMaxDepth> path;
  std::array<int, kMaxDepth> side;
  size_t depth = 0;
  for (Links *p = root_of(s); p != nullptr;) {
    const int c = compare(s, key, p);
    if (c == 0) return p;
    if (depth == kMaxDepth) service_failed(qvthrerr_badrecord, "a tree is not balanced");
    path[depth] = p;
    side[depth] = c < 0 ? -1 : 1;
    p = child(p, side[depth]);
    ++depth;
  }
  x->left = 0;
  if (depth == 0) {
    set_right_thread(x, nullptr);
    s.root = x;
    return x;
  }
  Links *parent = path[depth - 1];
  if (side[depth - 1] < 0) {
    set_right_thread(x, parent);
    set_left(parent, x);
  } else {
    x->right = parent->right;  // the parent's successor is now the new node's
    set_right_child(parent, x);
  }
  for (size_t i = depth; i-- > 0;) {
    Links *q = path[i];
    const int d = side[i];
    if (balance(q) == 0) {
      set_balance(q, d);
      continue;
    }
    if (balance(q) == -d) {
      set_balance(q, 0);
      break;
    }
    Links *top = rebalance(q, d);
    if (i == 0)
      s.root = top;
    else
      set_child(path[i - 1], side[i - 1], top);
    break;
  }
  return x;
}

void *tree_find(qvtreestate *state, const void *key) {
  qvtreestate &s = checked(state);
  if (key == nullptr) return nullptr;
  for (Links *p = root_of(s); p != nullptr;) {
    const int c = compare(s, key, p);
    if (c == 0) return p;
    p = child(p, c < 0 ? -1 : 1);
  }
  return nullptr;
}

Links *leftmost(Links *n) {
  while (left(n) != nullptr) n = left(n);
  return n;
}

void *tree_first(qvtreestate *state) {
  qvtreestate &s = checked(state);
  if (current_worker() == nullptr && Host::current_or_null() != nullptr && Host::current().step() != nullptr) {
    if (ThreadState *t = Host::current().step()->find_state<ThreadState>()) t->tree_walked();
  }
  return s.root == nullptr ? nullptr : leftmost(root_of(s));
}

void *tree_next(void *node) {
  if (node == nullptr) return nullptr;
  auto *n = static_cast<Links *>(node);
  Links *r = right(n);
  return r == nullptr ? thread_target(n) : leftmost(r);
}

void delete_tree(void *object) {
  auto *t = static_cast<TreeObject *>(object);
  t->state.magic = 0;
  delete t;
}

void tree_destroy(qvtree *tree) {
  // The caller may have cleared the state word first; the object is found by its address.
  if (tree != nullptr && forget_alive(tree)) delete_tree(tree);
}

HostClass &tree_class() {
  static HostClass cls("ordered tree");
  return cls;
}
HostClass &module_class() {
  static HostClass cls("qvsorttree");
  return cls;
}

qvtree *module_create(qvtreemodule *, const qvtreespec *spec, void *, void *) {
  if (spec == nullptr || spec->keyoff < static_cast<int32_t>(sizeof(Links))) return nullptr;
  const bool counted = spec->kind == qvtree_bytes || spec->kind == qvtree_ints;
  if (counted ? spec->keylen < 1 : spec->kind != qvtree_double) return nullptr;
  auto *t = new (std::nothrow) TreeObject{};
  if (t == nullptr) return nullptr;
  t->record.cls = tree_class().record();
  t->record.destroy = tree_destroy;
  t->record.state = &t->state;
  t->record.insert = tree_insert;
  t->record.find = tree_find;
  t->record.first = tree_first;
  t->record.next = tree_next;
  t->state.magic = kTreeMagic;
  t->state.spec = *spec;
  keep_alive(t, delete_tree);
  return &t->record;
}

class SortTreeModule : public ext::Module {
 public:
  SortTreeModule() : record_{} {
    record_.head.cls = module_class().record();
    record_.create = module_create;
  }
  qvxmodule *iface() override { return &record_.head; }

 private:
  qvtreemodule record_;
};

}  // namespace

std::unique_ptr<ext::Module> make_sort_tree_module(zpool *) {
  thread_state();  // trees the procedure leaves go with the step's state
  return std::make_unique<SortTreeModule>();
}

}  // namespace zuv::threads
