// Threaded AVL trees: insertion and deletion against std::set with balances and threads checked
// after every change, look-ups, both walking directions and the flattening into a list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "levels/avl.h"
#include "levels/effparse.h"

namespace {

// Nodes owned by the tests are linked into threaded AVL trees, and the links are then read
// directly to check what each operation did. A link with its low bit clear points at a child; with
// the bit set it is a thread to the in-order neighbour, and the bare value 1 marks an end of the
// order. The helpers decode these links, shape measures the tree, and matches compares it with a
// std::set and walks it both ways. The random test calls matches after each change, so a failure
// names the round that caused it.
struct IntNode {
  zavlnode head;
  int32_t pad;
  int32_t key;  // at 28
};
// Offset of key within IntNode, passed to the integer-key functions. It must follow the struct's
// layout: 24 bytes of head, then 4 of pad.
constexpr int32_t int_at = 28;

struct ByteNode {
  zavlnode head;
  char key[3];  // at 24
};

bool is_thread(uintptr_t l) { return (l & 1) != 0; }
// Clears the mark bit. Node addresses are even because of their alignment, so no address bit is
// lost.
const zavlnode *target(uintptr_t l) { return reinterpret_cast<const zavlnode *>(l & ~uintptr_t{1}); }
// A null neighbour gives exactly 1, the value expected at both ends of the order.
uintptr_t thread_to(const zavlnode *n) { return reinterpret_cast<uintptr_t>(n) | 1; }
// The cast holds because head is the first member of IntNode.
int32_t key_of(const zavlnode *n) { return reinterpret_cast<const IntNode *>(n)->key; }

// Heights and balances of the child links; collects the in-order node list.
int shape(const zavlnode *n, std::vector<const zavlnode *> &inorder, std::string &fault) {
  if (n->left == 0 || n->right == 0) fault = "a link of 0 inside the tree";
  // A thread counts as height 0, so a leaf has height 1. Visiting left, node, right leaves the
  // list in key order.
  const int hl = is_thread(n->left) ? 0 : shape(target(n->left), inorder, fault);
  inorder.push_back(n);
  const int hr = is_thread(n->right) ? 0 : shape(target(n->right), inorder, fault);
  // Balance is right height minus left height: heights 1 and 2 need a balance of 1. Once a fault
  // is noted, later nodes do not overwrite it.
  if (fault.empty() && (n->balance != hr - hl || std::abs(hr - hl) > 1)) {
    fault = "balance " + std::to_string(n->balance) + " for heights " + std::to_string(hl) + "/" + std::to_string(hr);
  }
  return 1 + std::max(hl, hr);
}

// Checks the tree against the set: order, balances, every thread, and both walks.
::testing::AssertionResult matches(zavlnode *root, const std::set<int32_t> &expected) {
  if (root == nullptr) {
    return expected.empty() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "empty tree";
  }
  std::vector<const zavlnode *> inorder;
  std::string fault;
  shape(root, inorder, fault);
  if (!fault.empty()) return ::testing::AssertionFailure() << fault;
  // The sizes must agree before the loop, which advances the set's iterator in step with the index
  // and would otherwise run past its end.
  if (inorder.size() != expected.size()) return ::testing::AssertionFailure() << "size";
  auto it = expected.begin();
  for (size_t i = 0; i < inorder.size(); ++i, ++it) {
    const zavlnode *n = inorder[i];
    if (key_of(n) != *it) return ::testing::AssertionFailure() << "order at " << i;
    const zavlnode *prev = i > 0 ? inorder[i - 1] : nullptr;
    const zavlnode *next = i + 1 < inorder.size() ? inorder[i + 1] : nullptr;
    // Only threads are compared here, since the child links were already followed by shape. The
    // first node has no predecessor, so its left thread must be 1.
    if (is_thread(n->left) && n->left != thread_to(prev)) {
      return ::testing::AssertionFailure() << "left thread of " << key_of(n);
    }
    if (is_thread(n->right) && n->right != thread_to(next)) {
      return ::testing::AssertionFailure() << "right thread of " << key_of(n);
    }
  }
  size_t k = 0;
  for (zavlnode *n = zavlfirst(root); n != nullptr; n = zavlnext(n), ++k) {
    // The bound on k also stops a walk that has fallen into a cycle.
    if (k >= inorder.size() || n != inorder[k]) return ::testing::AssertionFailure() << "next walk";
  }
  if (k != inorder.size()) return ::testing::AssertionFailure() << "next walk length";
  // k now equals the node count and falls with each step, so this walk must visit the same nodes
  // in reverse and end at 0.
  for (zavlnode *n = zavllast(root); n != nullptr; n = zavlprev(n)) {
    if (k == 0 || n != inorder[--k]) return ::testing::AssertionFailure() << "prev walk";
  }
  if (k != 0) return ::testing::AssertionFailure() << "prev walk length";
  return ::testing::AssertionSuccess();
}

TEST(ThreadedTrees, OneNode) {
  IntNode n{};
  n.key = 5;
  zavlnode *root = nullptr;
  EXPECT_EQ(zavlinsi(&root, &n.head, int_at), &n.head);
  EXPECT_EQ(n.head.left, 1u);
  EXPECT_EQ(n.head.right, 1u);
  EXPECT_EQ(zavlfirst(root), &n.head);
  EXPECT_EQ(zavllast(root), &n.head);
  EXPECT_EQ(zavlnext(&n.head), nullptr);
  EXPECT_EQ(zavlprev(&n.head), nullptr);
  EXPECT_EQ(zavlfirst(nullptr), nullptr);
  EXPECT_EQ(zavllast(nullptr), nullptr);

  const int32_t key = 5;
  EXPECT_EQ(zavldeli(&root, &key, int_at), &n.head);
  EXPECT_EQ(root, nullptr);
  // A removed node has links of 0, which differ from the end mark 1 that a lone node in a tree
  // carries.
  EXPECT_EQ(n.head.left, 0u);
  EXPECT_EQ(n.head.right, 0u);
  EXPECT_EQ(zavldeli(&root, &key, int_at), nullptr);
}

TEST(ThreadedTrees, ThreeNodesAndTheirThreads) {
  // The four orders need the four kinds of rotation: 1,2,3 and 3,2,1 a single one, 1,3,2 and 3,1,2
  // a double one. Each must end with 2 at the root.
  for (const std::vector<int32_t> &order : {std::vector<int32_t>{1, 2, 3}, {3, 2, 1}, {1, 3, 2}, {3, 1, 2}}) {
    // Slot 0 stays unused so that a key is its own index.
    IntNode n[4] = {};
    zavlnode *root = nullptr;
    for (int32_t k : order) {
      n[k].key = k;
      ASSERT_EQ(zavlinsi(&root, &n[k].head, int_at), &n[k].head);
    }
    EXPECT_EQ(root, &n[2].head);
    EXPECT_EQ(n[2].head.left, reinterpret_cast<uintptr_t>(&n[1].head));
    EXPECT_EQ(n[2].head.right, reinterpret_cast<uintptr_t>(&n[3].head));
    EXPECT_EQ(n[1].head.left, 1u);
    EXPECT_EQ(n[1].head.right, thread_to(&n[2].head));
    EXPECT_EQ(n[3].head.left, thread_to(&n[2].head));
    EXPECT_EQ(n[3].head.right, 1u);
  }
}

TEST(ThreadedTrees, DuplicateByteKey) {
  // The keys of a and dup are equal. Inserting dup must return the node already present and change
  // neither the tree nor dup.
  ByteNode a{}, b{}, dup{};
  std::memcpy(a.key, "abc", 3);
  std::memcpy(b.key, "ab\xff", 3);
  std::memcpy(dup.key, "abc", 3);
  zavlnode *root = nullptr;
  // The arguments 24 and 3 are the key's offset in ByteNode and its length in bytes.
  ASSERT_EQ(zavlins(&root, &a.head, 24, 3), &a.head);
  ASSERT_EQ(zavlins(&root, &b.head, 24, 3), &b.head);
  const zavlnode before_a = a.head, before_b = b.head;
  zavlnode *const before_root = root;
  // An arbitrary mark that shows whether the rejected insert wrote to the node's links.
  dup.head.left = 77;
  EXPECT_EQ(zavlins(&root, &dup.head, 24, 3), &a.head);
  EXPECT_EQ(root, before_root);
  EXPECT_EQ(std::memcmp(&a.head, &before_a, sizeof before_a), 0);
  EXPECT_EQ(std::memcmp(&b.head, &before_b, sizeof before_b), 0);
  EXPECT_EQ(dup.head.left, 77u);
  EXPECT_EQ(zavlfind(root, "ab\xff", 24, 3), &b.head);  // 0xff after 'c': unsigned bytes
  EXPECT_EQ(zavllast(root), &b.head);
  EXPECT_EQ(zavlfind(root, "abd", 24, 3), nullptr);
  EXPECT_EQ(zavldel(&root, "abd", 24, 3), nullptr);
  EXPECT_EQ(zavldel(&root, "abc", 24, 3), &a.head);
  EXPECT_EQ(root, &b.head);
  EXPECT_EQ(b.head.left, 1u);
  EXPECT_EQ(b.head.right, 1u);
}

TEST(ThreadedTrees, TwoChildrenBalancedGivesThePredecessorItsPlace) {
  IntNode n[8] = {};
  zavlnode *root = nullptr;
  // This order fills the tree level by level, so no rotation takes place and 4 stays at the root
  // with balance 0.
  for (int32_t k : {4, 2, 6, 1, 3, 5, 7}) {
    n[k].key = k;
    zavlinsi(&root, &n[k].head, int_at);
  }
  ASSERT_EQ(root, &n[4].head);
  ASSERT_EQ(n[4].head.balance, 0);
  const int32_t four = 4;
  EXPECT_EQ(zavldeli(&root, &four, int_at), &n[4].head);
  EXPECT_EQ(root, &n[3].head);
  EXPECT_TRUE(matches(root, {1, 2, 3, 5, 6, 7}));

  // Leaning right: the successor takes the place.
  const int32_t one = 1;
  // Without 1 the left side is just 2, of height 1, while 6 with 5 and 7 has height 2, so the root
  // leans right by 1.
  zavldeli(&root, &one, int_at);
  ASSERT_EQ(root->balance, 1);
  const int32_t three = 3;
  EXPECT_EQ(zavldeli(&root, &three, int_at), &n[3].head);
  EXPECT_EQ(root, &n[5].head);
  EXPECT_TRUE(matches(root, {2, 5, 6, 7}));
}

TEST(ThreadedTrees, RandomInsertFindDeleteAgainstStdSet) {
  // A fixed seed repeats the same sequence on each run.
  std::mt19937 rng(2024);
  constexpr int32_t range = 600;
  std::vector<IntNode> pool(range);
  // One node per key from -300 to 299, found at index key + 300. The vector is not resized, so
  // linked nodes keep their addresses.
  for (int32_t k = 0; k < range; ++k) pool[k].key = k - range / 2;
  std::set<int32_t> expected;
  zavlnode *root = nullptr;
  for (int round = 0; round < 6000; ++round) {
    const int32_t k = static_cast<int32_t>(rng() % range) - range / 2;
    IntNode &node = pool[k + range / 2];
    // Grow for the first half, then delete as often as insert.
    const bool insert = round < 1500 ? rng() % 4 != 0 : rng() % 2 == 0;
    if (insert) {
      const bool is_new = expected.insert(k).second;
      // Only a node outside the tree may be reset. Clearing the head of a linked one would cut off
      // its subtrees and threads.
      if (is_new) node.head = zavlnode{};
      zavlnode *got = zavlinsi(&root, &node.head, int_at);
      ASSERT_EQ(got, &node.head);
      ASSERT_EQ(key_of(got), k);
    } else {
      zavlnode *got = zavldeli(&root, &k, int_at);
      // The erase inside the assertion also keeps the set in step with the tree.
      ASSERT_EQ(got != nullptr, expected.erase(k) == 1) << k;
      if (got != nullptr) {
        ASSERT_EQ(got, &node.head);
        ASSERT_EQ(got->left, 0u);
        ASSERT_EQ(got->right, 0u);
      }
    }
    ASSERT_TRUE(matches(root, expected)) << "round " << round << (insert ? " insert " : " delete ") << k;
    // A second random key makes the look-up hit and miss independently of the key just changed.
    const int32_t probe = static_cast<int32_t>(rng() % range) - range / 2;
    zavlnode *found = zavlfindi(root, &probe, int_at);
    ASSERT_EQ(found != nullptr, expected.count(probe) == 1);
    if (found != nullptr) {
      ASSERT_EQ(key_of(found), probe);
    }
  }
  // Removing the smallest key each time keeps shortening the left side, which forces rebalancing
  // down to the empty tree.
  while (!expected.empty()) {
    const int32_t k = *expected.begin();
    ASSERT_NE(zavldeli(&root, &k, int_at), nullptr);
    expected.erase(k);
    ASSERT_TRUE(matches(root, expected));
  }
  EXPECT_EQ(root, nullptr);
}

TEST(ThreadedTrees, ThreadIntoAList) {
  EXPECT_EQ(zavlthread(nullptr), nullptr);
  for (const int count : {1, 3, 50}) {
    std::vector<IntNode> nodes(static_cast<size_t>(count));
    zavlnode *root = nullptr;
    std::mt19937 rng(static_cast<unsigned>(count));
    std::vector<int32_t> keys;
    for (int i = 0; i < count; ++i) keys.push_back(i * 10);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (int i = 0; i < count; ++i) {
      nodes[i].key = keys[i];
      zavlinsi(&root, &nodes[i].head, int_at);
    }
    // From here the nodes are used as a list through first, and root is not used again.
    zavlnode *first = zavlthread(root);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->left, 1u);
    int32_t expected = 0;
    zavlnode *last = nullptr;
    // Keys are multiples of 10, so three nodes are met as 0, 10, 20 and expected ends at 30. The
    // backward walk takes it down to 0 again.
    for (zavlnode *n = first; n != nullptr; n = zavlnext(n), expected += 10) {
      EXPECT_EQ(key_of(n), expected);
      EXPECT_TRUE(is_thread(n->left) && is_thread(n->right));  // no child links left
      last = n;
    }
    EXPECT_EQ(expected, count * 10);
    EXPECT_EQ(last->right, 1u);
    for (zavlnode *n = last; n != nullptr; n = zavlprev(n)) expected -= 10;
    EXPECT_EQ(expected, 0);
  }
}

// Effect keys: nodes point at parsed effects, ordered as the effect parser orders them.
struct EffectNode {
  // Must stay first, because tree links are cast back to EffectNode.
  zavlnode head;
  const zeffspec *effect;  // at 24
};

TEST(ThreadedTrees, EffectKeys) {
  std::mt19937 rng(5);
  constexpr int count = 300;
  std::vector<std::vector<int32_t>> members(count);
  std::vector<zeffspec> effects(count);
  std::vector<EffectNode> nodes(count);
  // Turns the order that zeffcmp writes into the less-than that std::set needs, so set and tree
  // sort by the same rule.
  const auto before = [](const zeffspec *a, const zeffspec *b) {
    int32_t order = 0;
    zeffcmp(a, b, 0, &order);
    return order < 0;
  };
  std::set<const zeffspec *, decltype(before)> expected(before);
  zavlnode *root = nullptr;
  for (int i = 0; i < count; ++i) {
    // One or two members from 0 to 5 and two kinds give at most (6 + 36) * 2 = 84 different
    // effects, so 300 draws are sure to contain repeats.
    members[i].resize(1 + rng() % 2);
    for (int32_t &v : members[i]) v = static_cast<int32_t>(rng() % 6);
    // Zeroing the whole record keeps fields not set here equal in each comparison.
    std::memset(&effects[i], 0, sizeof effects[i]);
    effects[i].ncross = static_cast<int32_t>(members[i].size());
    // Points into members[i], which is not resized after this.
    effects[i].cross = members[i].data();
    effects[i].kind = static_cast<int32_t>(rng() % 2);
    nodes[i].effect = &effects[i];
    const bool is_new = expected.insert(&effects[i]).second;
    zavlnode *got = zavlinse(&root, &nodes[i].head, 0, 0);
    ASSERT_EQ(got == &nodes[i].head, is_new) << i;
  }
  std::vector<const zeffspec *> walked;
  for (zavlnode *n = zavlfirst(root); n != nullptr; n = zavlnext(n)) {
    walked.push_back(reinterpret_cast<EffectNode *>(n)->effect);
  }
  // Addresses can be compared because set and tree both keep the first of several equal effects.
  EXPECT_EQ(walked, std::vector<const zeffspec *>(expected.begin(), expected.end()));
  for (int i = 0; i < count; ++i) {
    EffectNode probe{};
    probe.effect = &effects[i];
    zavlnode *hit = zavlfinde(root, &probe, 0, 0);
    ASSERT_NE(hit, nullptr);
    // A repeated effect finds the node of its first occurrence, so the hit is judged by
    // comparison, not by address. Starting at 1 shows that the call wrote the 0.
    int32_t order = 1;
    zeffcmp(reinterpret_cast<EffectNode *>(hit)->effect, &effects[i], 0, &order);
    EXPECT_EQ(order, 0);
  }
  zeffspec absent{};
  // Members were drawn from 0 to 5, so 7 cannot be in the tree.
  std::vector<int32_t> seven = {7};
  absent.ncross = 1;
  absent.cross = seven.data();
  EffectNode probe{};
  probe.effect = &absent;
  EXPECT_EQ(zavlfinde(root, &probe, 0, 0), nullptr);
}

}  // namespace
