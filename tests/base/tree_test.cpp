// Balanced trees of caller records: insertion against std::set with the shape checked after
// every change, look-ups, and in-order walks with their state hung on the root.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/tree.h"
#include "tests/support/test_host.h"
#include "tests/support/tree_check.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::TestHost;
using zuv::test::tree_shape;

// The header stands first, so a pointer to the head and a pointer to the record are the same
// address; the casts in key_of rest on that. Key offsets handed to the tree routines count from
// there too.
struct DoubleNode {
  ztrenode head;
  double key;  // at 24
};
// Has to follow the layout of DoubleNode: if the header changed its size, the tree would compare
// the wrong bytes.
constexpr int32_t key_at = 24;

// Sizing the vector at once clears the headers and fixes the addresses. Once a tree is built its
// links point into the elements, so the vector must not grow or be copied in place of the
// original.
std::vector<DoubleNode> double_nodes(const std::vector<double> &keys) {
  std::vector<DoubleNode> nodes(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) nodes[i].key = keys[i];
  return nodes;
}

double key_of(const ztrenode *n) { return reinterpret_cast<const DoubleNode *>(n)->key; }

// Inserts in vector order and expects each call to hand back the node it was given, so the keys
// must be distinct. The root goes in by address because a rotation can put another node on top.
ztrenode *build(std::vector<DoubleNode> &nodes) {
  ztrenode *root = nullptr;
  for (DoubleNode &n : nodes) EXPECT_EQ(ztrebld(&root, &n.head, -1, key_at, nullptr), &n.head);
  return root;
}

// Each ztreord call hands out the next node, and null ends the walk. The position lives with the
// root and not in this loop, so leaving early would leave the walk open; running to null closes
// it.
std::vector<double> walk(ztrenode *root) {
  std::vector<double> keys;
  for (ztrenode *n = ztreord(root); n != nullptr; n = ztreord(root)) keys.push_back(key_of(n));
  return keys;
}

// A copy of the raw header, taken so that links and balance can be compared later byte for byte,
// even after the tree has changed the node.
std::vector<uint8_t> head_bytes(const ztrenode *n) {
  const auto *p = reinterpret_cast<const uint8_t *>(n);
  return std::vector<uint8_t>(p, p + sizeof(ztrenode));
}

class Trees : public ::testing::Test {
 protected:
  TestHost host;
  // Blocks held by the running step's pool. An open walk adds one, so equal counts before and
  // after show that its memory was given back. It needs a current step, hence the calls inside
  // host.run.
  size_t walk_blocks() { return host.host().require_step().host_pool()->blocks(); }
};

TEST_F(Trees, SmallShapes) {
  struct Case {
    std::vector<double> keys;
  } cases[] = {{{1, 2, 3}}, {{3, 2, 1}}, {{1, 3, 2}}, {{3, 1, 2}}};
  for (const Case &c : cases) {
    // Each order forces one rotation at the third insert: 1, 2, 3 and 3, 2, 1 a single one, 1, 3,
    // 2 and 3, 1, 2 a double one. All four must end as 2 over 1 and 3.
    std::vector<DoubleNode> nodes = double_nodes(c.keys);
    ztrenode *root = build(nodes);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(key_of(root), 2);
    EXPECT_EQ(root->balance, 0);
    ASSERT_NE(root->left, nullptr);
    ASSERT_NE(root->right, nullptr);
    EXPECT_EQ(key_of(root->left), 1);
    EXPECT_EQ(key_of(root->right), 3);
    EXPECT_TRUE(tree_shape(root).fault.empty());
  }
}

TEST_F(Trees, DuplicateKeyLeavesTheTreeAlone) {
  std::vector<DoubleNode> nodes = double_nodes({5, 3, 8, 1});
  ztrenode *root = build(nodes);
  std::vector<std::vector<uint8_t>> before;
  for (const DoubleNode &n : nodes) before.push_back(head_bytes(&n.head));
  DoubleNode dup{};
  dup.key = 3;
  // A pattern other than zero, since storing null links or a zero balance into a cleared header
  // would go unnoticed.
  std::memset(&dup.head, 0x5A, sizeof dup.head);
  const std::vector<uint8_t> dup_before = head_bytes(&dup.head);
  ztrenode *const old_root = root;
  // Key 3 was the second one inserted, so the node already in the tree comes back. Callers tell a
  // duplicate from an insertion by comparing the returned pointer with their own node.
  EXPECT_EQ(ztrebld(&root, &dup.head, -1, key_at, nullptr), &nodes[1].head);
  EXPECT_EQ(root, old_root);
  for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(head_bytes(&nodes[i].head), before[i]);
  EXPECT_EQ(head_bytes(&dup.head), dup_before);  // the new node is not linked
}

TEST_F(Trees, RandomInsertFindAndWalkAgainstStdSet) {
  // The walks below take their memory from the step's pool, so the whole loop runs inside a step.
  host.run([&] {
    std::mt19937 rng(7);
    std::vector<DoubleNode> nodes(3000);
    std::set<double> expected;
    ztrenode *root = nullptr;
    for (size_t i = 0; i < nodes.size(); ++i) {
      // Keys run from -1000.5 to 998.5 in steps of 1. With 3000 draws from 2000 possible values at
      // least 1000 inserts meet a duplicate, so both outcomes are well covered.
      nodes[i].key = static_cast<double>(rng() % 2000) - 1000.5;
      ztrenode *got = ztrebld(&root, &nodes[i].head, -1, key_at, nullptr);
      const bool inserted = expected.insert(nodes[i].key).second;
      ASSERT_EQ(got == &nodes[i].head, inserted);
      ASSERT_EQ(key_of(got), nodes[i].key);

      const zuv::test::TreeShape shape = tree_shape(root);
      ASSERT_TRUE(shape.fault.empty()) << "after insert " << i << ": " << shape.fault;
      ASSERT_EQ(shape.inorder.size(), expected.size());
      auto it = expected.begin();
      for (const ztrenode *n : shape.inorder) ASSERT_EQ(key_of(n), *it++);

      // A look-up takes a whole record rather than a bare key, because the key is read at the same
      // offset as in the nodes. Drawing from the same range as the inserts gives both hits and
      // misses.
      DoubleNode probe{};
      probe.key = static_cast<double>(rng() % 2000) - 1000.5;
      ztrenode *found = ztrefind(&root, &probe, -1, key_at, nullptr);
      ASSERT_EQ(found != nullptr, expected.count(probe.key) == 1);
      if (found != nullptr) {
        ASSERT_EQ(key_of(found), probe.key);
      }

      // Twelve full walks, at i = 0, 250 and so on to 2750. The root must come back unchanged each
      // time, because the next insert relies on its balance.
      if (i % 250 == 0) {
        const std::vector<uint8_t> root_head = head_bytes(root);
        const size_t blocks = walk_blocks();
        ASSERT_EQ(walk(root), std::vector<double>(expected.begin(), expected.end()));
        ASSERT_EQ(head_bytes(root), root_head);
        ASSERT_EQ(walk_blocks(), blocks);
      }
    }
    EXPECT_LE(tree_shape(root).height, 17);  // 1.44 log2(3000) and then some
  });
  // An ASSERT inside the lambda leaves just the lambda, so this check runs even after an early
  // stop.
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST_F(Trees, ByteKeysAndComparisonRoutines) {
  struct ByteNode {
    ztrenode head;
    int32_t run[3];  // at 24: the key of the routine below
    char bytes[5];   // at 36: the byte key
  };
  // Signed 32-bit integers one by one, as the level-combination trees compare.
  const ztrecmp_fn int_run = [](const void *a, const void *b, int32_t keylen, int32_t keyoff) {
    const auto *ra = reinterpret_cast<const int32_t *>(static_cast<const char *>(a) + keyoff);
    const auto *rb = reinterpret_cast<const int32_t *>(static_cast<const char *>(b) + keyoff);
    for (int32_t i = 0; i < keylen / 4; ++i) {
      if (ra[i] != rb[i]) return ra[i] < rb[i] ? -1 : 1;
    }
    return 0;
  };
  std::mt19937 rng(11);
  std::vector<ByteNode> nodes(800);
  std::set<std::string> by_bytes;
  std::set<std::vector<int32_t>> by_run;
  ztrenode *byte_root = nullptr;
  std::vector<ByteNode> copies(nodes.size());
  ztrenode *run_root = nullptr;
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Two of the four characters lie above 0x7f. std::string orders them as unsigned bytes, blank,
    // a, 0x80, 0xff, so the tree agrees with the set only if it does the same.
    for (char &c : nodes[i].bytes) c = "a\x80\xff "[rng() % 4];
    // Three values in three places make 27 possible keys, so most of the 800 inserts into this
    // tree are duplicates.
    for (int32_t &v : nodes[i].run) v = static_cast<int32_t>(rng() % 3) - 1;
    // A header holds the links of one tree, so the second tree needs records of its own. The copy
    // is taken before the insert, while the header is still clear.
    copies[i] = nodes[i];
    const std::string bkey(nodes[i].bytes, 5);
    const std::vector<int32_t> rkey(nodes[i].run, nodes[i].run + 3);
    ASSERT_EQ(ztrebld(&byte_root, &nodes[i].head, 5, 36, nullptr) == &nodes[i].head, by_bytes.insert(bkey).second);
    ASSERT_EQ(ztrebld(&run_root, &copies[i].head, 12, 24, int_run) == &copies[i].head, by_run.insert(rkey).second);
  }
  const zuv::test::TreeShape bshape = tree_shape(byte_root), rshape = tree_shape(run_root);
  ASSERT_TRUE(bshape.fault.empty()) << bshape.fault;
  ASSERT_TRUE(rshape.fault.empty()) << rshape.fault;
  std::vector<std::string> bgot;
  for (const ztrenode *n : bshape.inorder) bgot.emplace_back(reinterpret_cast<const ByteNode *>(n)->bytes, 5);
  EXPECT_EQ(bgot, std::vector<std::string>(by_bytes.begin(), by_bytes.end()));
  std::vector<std::vector<int32_t>> rgot;
  for (const ztrenode *n : rshape.inorder) {
    const int32_t *r = reinterpret_cast<const ByteNode *>(n)->run;
    rgot.emplace_back(r, r + 3);
  }
  EXPECT_EQ(rgot, std::vector<std::vector<int32_t>>(by_run.begin(), by_run.end()));

  ByteNode probe{};
  probe.run[0] = 1, probe.run[1] = 1, probe.run[2] = 1;
  ztrenode *hit = ztrefind(&run_root, &probe, 12, 24, int_run);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(reinterpret_cast<const ByteNode *>(hit)->run[2], 1);
  // The runs hold values from -1 to 1, so 5 cannot be in the tree.
  probe.run[2] = 5;
  EXPECT_EQ(ztrefind(&run_root, &probe, 12, 24, int_run), nullptr);
  ztrenode *empty = nullptr;
  EXPECT_EQ(ztrefind(&empty, &probe, 12, 24, int_run), nullptr);
}

TEST_F(Trees, WalkEdgeCases) {
  host.run([&] {
    const size_t blocks = walk_blocks();
    EXPECT_EQ(ztreord(nullptr), nullptr);
    EXPECT_EQ(walk_blocks(), blocks);  // nothing allocated for an empty tree

    std::vector<DoubleNode> one = double_nodes({4});
    ztrenode *root = build(one);
    const std::vector<uint8_t> head = head_bytes(root);
    EXPECT_EQ(ztreord(root), root);
    // While a walk is open the root's balance field holds the mark, so the tree must not be
    // changed until the walk has ended.
    EXPECT_EQ(root->balance, ztrewalk_mark);
    EXPECT_EQ(walk_blocks(), blocks + 1);
    // The call that returns null also puts the root's header back and frees the block.
    EXPECT_EQ(ztreord(root), nullptr);
    EXPECT_EQ(head_bytes(root), head);
    EXPECT_EQ(walk_blocks(), blocks);

    std::vector<DoubleNode> many = double_nodes({50, 20, 80, 10, 30, 70, 90, 25});
    root = build(many);
    const std::vector<uint8_t> root_head = head_bytes(root);
    ztreordend(root);  // no walk open: nothing happens
    EXPECT_EQ(head_bytes(root), root_head);
    EXPECT_EQ(key_of(ztreord(root)), 10);
    EXPECT_EQ(key_of(ztreord(root)), 20);
    EXPECT_EQ(key_of(ztreord(root)), 25);
    // Stops after three of eight nodes. The walk that follows must start again at 10 and not go on
    // at 30.
    ztreordend(root);
    EXPECT_EQ(head_bytes(root), root_head);  // restored exactly
    EXPECT_EQ(walk_blocks(), blocks);
    EXPECT_EQ(walk(root), (std::vector<double>{10, 20, 25, 30, 50, 70, 80, 90}));
    EXPECT_EQ(head_bytes(root), root_head);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST_F(Trees, InconsistentComparisonIsReported) {
  // Keys 1..7 in order make a full tree with every balance 0; inserting 8 descends 4, 6, 7 and
  // then walks 6 and 7 again to set their balances: there the routine turns inconsistent.
  static int calls_on_six;
  // The routine is passed as a plain function pointer and cannot capture, so its counter is
  // static. Clearing it here keeps a repeated run of the test from starting with an old count.
  calls_on_six = 0;
  const ztrecmp_fn flaky = [](const void *a, const void *b, int32_t, int32_t off) {
    double ka, kb;
    std::memcpy(&ka, static_cast<const char *>(a) + off, 8);
    std::memcpy(&kb, static_cast<const char *>(b) + off, 8);
    // The second argument is the node in the tree. The first meeting of 8 with 6, on the way down,
    // answers 1 as it should; the second, while balances are set, claims equality.
    if (kb == 6 && ++calls_on_six == 2) return 0;
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
  };
  std::vector<DoubleNode> nodes = double_nodes({1, 2, 3, 4, 5, 6, 7, 8});
  host.run([&] {
    ztrenode *root = nullptr;
    // The first seven inserts use the built-in comparison, so the counter sees the last insert
    // alone.
    for (size_t i = 0; i < 7; ++i) ASSERT_EQ(ztrebld(&root, &nodes[i].head, -1, key_at, nullptr), &nodes[i].head);
    EXPECT_EQ(ztrebld(&root, &nodes[7].head, -1, key_at, flaky), nullptr);
    EXPECT_EQ(nodes[6].head.right, &nodes[7].head);  // the new node stays linked
  });
  EXPECT_NE(host.messages().find("ztrebld: invalid compare"), std::string::npos) << host.messages();
}

TEST_F(Trees, WalkStackLimit) {
  // A hand-made left spine (no balanced tree gets near it): the root stands on the stack
  // first, so a spine of 960 nodes fills the stack exactly and one more overflows it.
  host.run([&] {
    for (const size_t spine : {size_t{960}, size_t{961}}) {
      std::vector<DoubleNode> nodes(spine);
      for (size_t i = 0; i < spine; ++i) {
        nodes[i].key = static_cast<double>(spine - i);
        // Keys fall from the root down and the last node has key 1, so a complete walk yields 1 up
        // to the spine's length.
        nodes[i].head.left = i + 1 < spine ? &nodes[i + 1].head : nullptr;
      }
      ztrenode *root = &nodes[0].head;
      const std::vector<uint8_t> head = head_bytes(root);
      const size_t blocks = walk_blocks();
      const std::vector<double> keys = walk(root);
      EXPECT_EQ(head_bytes(root), head);
      EXPECT_EQ(walk_blocks(), blocks);
      if (spine == 960) {
        ASSERT_EQ(keys.size(), 960u);
        EXPECT_EQ(keys.front(), 1);
        EXPECT_EQ(keys.back(), 960);
        // Holds because 960 is tried first: the longer spine writes its message into the same
        // step.
        EXPECT_EQ(host.host().require_step().messages().size(), 0u);
      } else {
        EXPECT_TRUE(keys.empty());  // the walk ends as if complete
      }
    }
  });
  EXPECT_NE(host.messages().find("ZTREORD: overflow stack"), std::string::npos) << host.messages();
  // Overflow is reported by a message and an early end, unlike the lack of memory in the next
  // test, which fails the step.
  EXPECT_FALSE(host.last_step().failed());
}

TEST_F(Trees, WalkWithoutMemoryFailsTheStep) {
  // Static because the host's record is left pointing at it, and the fixture's host outlives the
  // locals of this test.
  static zpool refusing{};
  refusing.alloc = [](zpool *, int64_t, uint32_t) -> void * { return nullptr; };
  std::vector<DoubleNode> nodes = double_nodes({2, 1, 3});
  ztrenode *root = nullptr;
  const std::vector<uint8_t> before = [&] {
    for (DoubleNode &n : nodes) ztrebld(&root, &n.head, -1, key_at, nullptr);
    return head_bytes(root);
  }();
  bool returned = false;
  host.run([&] {
    host.host().record()->hostpool = &refusing;
    // Does not return when its memory is refused: control leaves the lambda here, so the flag
    // below stays false.
    ztreord(root);
    returned = true;
  });
  EXPECT_FALSE(returned);
  EXPECT_EQ(host.last_step().failure(), 1016);
  EXPECT_EQ(head_bytes(root), before);  // the tree is untouched
}

}  // namespace
