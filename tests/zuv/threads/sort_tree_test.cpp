// "qvsorttree": trees over the 16 link bytes of the caller's nodes, checked against std::set
// and, for keys of kind 8, against the module's own key order (zkeycmp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/keys.h"
#include "host/extmods.h"
#include "host/missing.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace sort_tree_test {

namespace {

using zuv::test::TestHost;

// A node as the levelization lays out a worker's level node: links, data, the key at 64.
struct Node {
  // The tree links the caller's nodes through these two words, so a node must stay at its address
  // while it is in a tree.
  uintptr_t left, right;
  // The first test stores the insertion index here, to tell an earlier node from a later one with
  // the same key.
  int64_t frequency;
  // Two links and the frequency take 24 bytes, and 40 more bring the key to offset 64.
  char pad[40];
  char key[8];
};
static_assert(offsetof(Node, key) == 64);

struct NumNode {
  uintptr_t left, right;
  double value;  // the key, at 16
};

// The caller owns the module reference and releases it. The length, 10, counts the characters of
// the name.
qvtreemodule *load_trees(TestHost &t) {
  qvkernel *k = t.host().kernel().record();
  return static_cast<qvtreemodule *>(k->load(k, u"qvsorttree", 10, nullptr));
}

// Height of the subtree from the links as the tree keeps them (balance bits and threads
// stripped), and a check of every node's balance code.
int height(const void *n, bool *balanced) {
  if (n == nullptr) return 0;
  const auto *links = static_cast<const uintptr_t *>(n);
  // The two low bits of the left link carry the balance code and must be masked off before the
  // link is used as an address.
  const void *l = reinterpret_cast<const void *>(links[0] & ~uintptr_t{3});
  // A set low bit marks the right link as a thread, which leads to a node outside this subtree. It
  // counts as no child, or the recursion would leave the subtree.
  const void *r = (links[1] & 1) ? nullptr : reinterpret_cast<const void *>(links[1]);
  const int hl = height(l, balanced), hr = height(r, balanced);
  const uintptr_t code = links[0] & 3;
  // Code 1 means the left side is one level deeper, code 2 the right side. With heights 2 on the
  // left and 1 on the right the difference is -1, so the code must be 1.
  const int b = code == 1 ? -1 : code == 2 ? 1 : 0;
  // The flag is only ever cleared here, so the caller has to start it as true.
  if (hr - hl != b) *balanced = false;
  return 1 + std::max(hl, hr);
}

// The root: the one node that is no other node's child.
const void *root_of(const std::vector<Node *> &nodes) {
  std::set<const void *> children;
  for (const Node *n : nodes) {
    children.insert(reinterpret_cast<const void *>(n->left & ~uintptr_t{3}));
    // Threads are skipped because their target is not a child. Counting it as one could rule out
    // the real root.
    if (!(n->right & 1)) children.insert(reinterpret_cast<const void *>(n->right));
  }
  for (const Node *n : nodes) {
    if (!children.count(n)) return n;
  }
  return nullptr;
}

TEST(SortTree, ByteKeysInsertFindAndWalkInOrderAsASetWould) {
  TestHost t;
  t.run([&] {
    qvtreemodule *m = load_trees(t);
    ASSERT_NE(nullptr, m);
    // Eight key bytes at offset 64 of the node, compared as bytes.
    const qvtreespec spec{8, 64, qvtree_bytes, 1};
    // The fixed seed makes every run insert the same keys.
    std::mt19937 rng(7);
    // The random pass draws 3000 keys from 1000 values, so duplicates are certain. The sorted pass
    // inserts 0 to 2999 without any.
    for (const bool sorted_input : {false, true}) {
      qvtree *tree = m->create(m, &spec, nullptr, nullptr);
      ASSERT_NE(nullptr, tree);
      EXPECT_EQ(nullptr, tree->first(tree->state));
      constexpr int kNodes = 3000;
      // Sized once and not grown afterwards, because the tree holds the addresses of these nodes.
      std::vector<Node> nodes(kNodes);
      std::set<std::string> expected;
      std::vector<Node *> inserted;
      for (int i = 0; i < kNodes; ++i) {
        const unsigned v = sorted_input ? static_cast<unsigned>(i) : rng() % 1000;
        char text[16];
        // Zero padding makes byte order equal numeric order: 42 becomes "00000042" and sorts
        // before "00000100".
        std::snprintf(text, sizeof text, "%08u", v);
        std::memcpy(nodes[i].key, text, 8);
        nodes[i].frequency = i;
        void *got = tree->insert(tree->state, &nodes[i]);
        const bool is_new = expected.insert(std::string(nodes[i].key, 8)).second;
        if (is_new) {
          EXPECT_EQ(&nodes[i], got);
          // Only nodes the tree accepted are collected. A rejected duplicate is not linked in, so
          // it must stay out of the search for the root.
          inserted.push_back(&nodes[i]);
        } else {
          ASSERT_NE(&nodes[i], got);  // the equal node that was there, unchanged
          EXPECT_EQ(0, std::memcmp(static_cast<Node *>(got)->key, nodes[i].key, 8));
          EXPECT_LT(static_cast<Node *>(got)->frequency, i);
        }
      }
      std::vector<std::string> walked;
      for (void *n = tree->first(tree->state); n != nullptr; n = tree->next(n)) {
        walked.emplace_back(static_cast<Node *>(n)->key, 8);
      }
      EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.end()), walked);
      // The lookup takes a pointer to the key itself, not to a node.
      for (Node *n : inserted) EXPECT_EQ(n, tree->find(tree->state, n->key));
      EXPECT_EQ(nullptr, tree->find(tree->state, "99999999"));
      // Height-balanced, also for keys that arrive in order.
      bool balanced = true;
      const int h = height(root_of(inserted), &balanced);
      EXPECT_TRUE(balanced);
      // The bound is that of a height-balanced tree, about 1.44 times the base-2 logarithm. For
      // the 3000 sorted keys it is 1.45 * log2(3002), about 16.75, so at most 16 levels, where a
      // plain chain would have 3000.
      EXPECT_LE(h, static_cast<int>(1.45 * std::log2(static_cast<double>(inserted.size()) + 2)));
      // Destroyed while the nodes still exist; they go at the end of this pass.
      tree->destroy(tree);
    }
    m->head.release(&m->head);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(SortTree, DoubleKeysOrderMissingValuesAsTheModulesKeyComparison) {
  TestHost t;
  t.run([&] {
    qvtreemodule *m = load_trees(t);
    // One double at offset 16, directly after the two links.
    const qvtreespec spec{1, 16, qvtree_double, 1};
    qvtree *tree = m->create(m, &spec, nullptr, nullptr);
    ASSERT_NE(nullptr, tree);
    std::vector<double> values = {3.5,
                                  -1e300,
                                  0.0,
                                  1.0,
                                  -2.25,
                                  1e-300,
                                  missing_value(qvmiss_dot),
                                  missing_value(qvmiss_underscore),
                                  missing_value(missing_letter_code('A')),
                                  missing_value(missing_letter_code('Z')),
                                  missing_value(missing_letter_code('M')),
                                  missing_value(qvmiss_after_all),
                                  HUGE_VAL,
                                  -7.0,
                                  42.0};
    std::mt19937 rng(3);
    std::shuffle(values.begin(), values.end(), rng);
    // The extra node at the end is for the negative zero below, which must not become part of the
    // tree.
    std::vector<NumNode> nodes(values.size() + 1);
    for (size_t i = 0; i < values.size(); ++i) {
      nodes[i].value = values[i];
      // The values are distinct under the key order, so each insertion must hand back the node it
      // was given.
      EXPECT_EQ(&nodes[i], tree->insert(tree->state, &nodes[i]));
    }
    // -0 equals 0 under the key comparison: the node that holds 0 answers.
    nodes.back().value = -0.0;
    EXPECT_NE(&nodes.back(), tree->insert(tree->state, &nodes.back()));
    std::vector<double> walked;
    for (void *n = tree->first(tree->state); n != nullptr; n = tree->next(n))
      walked.push_back(static_cast<NumNode *>(n)->value);
    std::vector<double> expected = values;
    // The expected order comes from the key comparison rather than from the built-in less-than,
    // because missing values have their own places in it.
    std::sort(expected.begin(), expected.end(), [](double a, double b) { return zkeycmp(&a, &b, -1, 0) < 0; });
    ASSERT_EQ(expected.size(), walked.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      // Comparing bytes tells 0 from -0 and one missing value from another, which a comparison
      // with == would not do reliably.
      EXPECT_EQ(0, std::memcmp(&expected[i], &walked[i], 8)) << i;
    }
    EXPECT_EQ(qvmiss_underscore, missing_code(walked.front()));
    // The underscore, the dot, A, M, Z and the infinity take positions 0 to 5, so this value is at
    // 6 and the finite numbers follow from 7.
    EXPECT_EQ(qvmiss_after_all, missing_code(walked[6]));  // after .Z and the infinity
    const double a = missing_value(missing_letter_code('A'));
    ASSERT_NE(nullptr, tree->find(tree->state, &a));
    EXPECT_EQ(missing_letter_code('A'), missing_code(static_cast<NumNode *>(tree->find(tree->state, &a))->value));
    tree->destroy(tree);
    m->head.release(&m->head);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

// Keys of three signed integers after the links and a key pointer, as the combination pass
// lays out its nodes: ordered value by value as signed numbers, not as bytes.
TEST(SortTree, IntegerKeysCompareOneByOneAsSignedValues) {
  TestHost t;
  t.run([&] {
    qvtreemodule *m = load_trees(t);
    // Three integers at offset 24: 16 bytes of links, then the eight-byte key pointer.
    const qvtreespec spec{3, 24, qvtree_ints, 1};
    qvtree *tree = m->create(m, &spec, nullptr, nullptr);
    ASSERT_NE(nullptr, tree);
    struct IntNode {
      uintptr_t left, right;
      int32_t *keyp;
      int32_t key[3];
      int32_t pad;
    };
    std::mt19937 rng(11);
    // Seven values in three places give 343 possible keys, so 600 nodes are certain to repeat
    // some.
    std::vector<IntNode> nodes(600);
    std::set<std::vector<int32_t>> expected;
    for (IntNode &n : nodes) {
      // The remainder is converted to signed before the subtraction, so 0 becomes -3 and 6 becomes
      // 3.
      for (int32_t &k : n.key) k = static_cast<int32_t>(rng() % 7) - 3;  // -3 .. 3: signs matter
      n.keyp = n.key;
      void *got = tree->insert(tree->state, &n);
      // The set reports whether the key is new, and the tree must return the node itself in just
      // those cases.
      EXPECT_EQ(expected.insert({n.key[0], n.key[1], n.key[2]}).second, got == &n);
    }
    std::vector<std::vector<int32_t>> walked;
    for (void *n = tree->first(tree->state); n != nullptr; n = tree->next(n)) {
      const int32_t *k = static_cast<IntNode *>(n)->key;
      walked.push_back({k[0], k[1], k[2]});
    }
    // Vectors compare element by element as signed numbers, so -1 comes before 0. Compared as
    // unsigned bytes, the 0xFF bytes of -1 would come after.
    EXPECT_EQ(std::vector<std::vector<int32_t>>(expected.begin(), expected.end()), walked);
    EXPECT_EQ(expected.size(), walked.size());
    EXPECT_GT(walked.size(), 200u);
    const int32_t probe[3] = {-1, 0, 2};
    void *found = tree->find(tree->state, probe);
    // The random keys need not contain the probe; what counts is that set and tree agree on it.
    EXPECT_EQ(expected.count({-1, 0, 2}) != 0, found != nullptr);
    tree->destroy(tree);
    m->head.release(&m->head);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(SortTree, SpecificationsTheTreesCannotTakeAreRefused) {
  TestHost t;
  t.run([&] {
    qvtreemodule *m = load_trees(t);
    // In turn: no key bytes, a key at offset 8 that would overlap the 16 link bytes, a kind given
    // as plain 3, and no integers.
    for (const qvtreespec spec : {qvtreespec{0, 64, qvtree_bytes, 1}, qvtreespec{8, 8, qvtree_bytes, 1},
                                  qvtreespec{8, 64, 3, 1}, qvtreespec{0, 24, qvtree_ints, 1}}) {
      EXPECT_EQ(nullptr, m->create(m, &spec, nullptr, nullptr));
    }
    EXPECT_EQ(nullptr, m->create(m, nullptr, nullptr, nullptr));
    // A tree the procedure does not destroy goes with the step.
    const qvtreespec spec{8, 64, qvtree_bytes, 1};
    EXPECT_NE(nullptr, m->create(m, &spec, nullptr, nullptr));
  });
  EXPECT_FALSE(t.last_step().failed());
}

TEST(SortTree, AMisusedTreeEndsTheStepOnTheProceduresThread) {
  TestHost t;
  t.run([&] {
    qvtreemodule *m = load_trees(t);
    const qvtreespec spec{8, 64, qvtree_bytes, 1};
    qvtree *tree = m->create(m, &spec, nullptr, nullptr);
    // The array itself is aligned to 8, so adding 4 is sure to give a misaligned node. A key at
    // offset 64 from there ends at byte 76, still inside the 96.
    alignas(8) char odd[96] = {};
    tree->insert(tree->state, odd + 4);
  });
  // Checked after the run, because the failed insertion ends the step and nothing after it in the
  // lambda would be reached.
  ASSERT_TRUE(t.last_step().failed());
  EXPECT_NE(std::string::npos, t.messages().find("not 8-byte aligned")) << t.messages();
}

}  // namespace

}  // namespace sort_tree_test
