// The host's ordered-tree services: insertion against std::set with the shape checked after
// every change, the ascending list, and trees crossing between host and module.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/services.h"
#include "base/tree.h"
#include "tests/support/test_host.h"
#include "tests/support/tree_check.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::TestHost;
using zuv::test::tree_shape;

// A level node as serial levelization keeps them: links first, the formatted value at 56.
struct LevelNode {
  // The head stays the first member: the tests cast between node, head and void pointers, which
  // works only while they share one address.
  ztrenode head;
  char data[32];
  char key[6];
};
constexpr int32_t key_at = 56;
constexpr int32_t key_len = 6;
// The head takes 24 bytes and data 32, so key starts at 24 + 32 = 56. A change to either moves the
// key away from the offset passed to the services.
static_assert(offsetof(LevelNode, key) == key_at);

// The length is given because the key fills its array and has no terminator.
std::string key_of(const void *n) { return std::string(static_cast<const LevelNode *>(n)->key, key_len); }

// In a finished list the left link leads to the next larger key, so the nodes no longer form a
// search tree and the old root must not be inserted into again.
std::vector<std::string> listed(void *first) {
  std::vector<std::string> keys;
  for (auto *n = static_cast<ztrenode *>(first); n != nullptr; n = n->left) keys.push_back(key_of(n));
  return keys;
}

class TreeServices : public ::testing::Test {
 protected:
  TestHost host;
  std::mt19937 rng{99};

  void random_key(LevelNode &n) {
    // Seven symbols in six places give 117,649 keys, few enough for duplicates among 2,000 nodes.
    // The bytes 0x80 and 0xff must sort above the letters, since std::string compares as unsigned.
    for (char &c : n.key) c = "AZaz \x80\xff"[rng() % 7];
    std::memset(n.data, 'd', sizeof n.data);
  }
};

TEST_F(TreeServices, InsertAgainstStdSetThenList) {
  // Sized once up front: the tree links the elements themselves, so a vector that grew would leave
  // dangling links.
  std::vector<LevelNode> nodes(2000);
  std::set<std::string> expected;
  host.run([&] {
    void *root = nullptr;
    for (size_t i = 0; i < nodes.size(); ++i) {
      random_key(nodes[i]);
      void *got = qvtreeins(&root, &nodes[i], key_len, key_at);
      // A new key gives back the node passed in, a duplicate the node already in the tree, which
      // matches the flag std::set returns.
      ASSERT_EQ(got == &nodes[i], expected.insert(key_of(&nodes[i])).second);
      ASSERT_EQ(key_of(got), key_of(&nodes[i]));
      const zuv::test::TreeShape shape = tree_shape(static_cast<ztrenode *>(root));
      ASSERT_TRUE(shape.fault.empty()) << "after insert " << i << ": " << shape.fault;
      // Equal sizes are required first, so that the iterator below cannot run past the set's end.
      ASSERT_EQ(shape.inorder.size(), expected.size());
      auto it = expected.begin();
      for (const ztrenode *n : shape.inorder) ASSERT_EQ(key_of(n), *it++);
    }
    for (const LevelNode &n : nodes) {
      ASSERT_EQ(std::string(n.data, sizeof n.data), std::string(32, 'd'));  // beyond the head: untouched
    }
    EXPECT_EQ(listed(qvtreelist(root)), std::vector<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(qvtreelist(nullptr), nullptr);
  });
  // An ASSERT in the lambda leaves only the lambda, so the step's own outcome is checked here.
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST_F(TreeServices, OneNodeAndDuplicates) {
  host.run([&] {
    LevelNode a{}, b{};
    std::memcpy(a.key, "level1", key_len);
    std::memcpy(b.key, "level1", key_len);
    void *root = nullptr;
    EXPECT_EQ(qvtreeins(&root, &a, key_len, key_at), &a);
    EXPECT_EQ(root, &a);
    EXPECT_EQ(qvtreeins(&root, &b, key_len, key_at), &a);
    EXPECT_EQ(a.head.left, nullptr);
    EXPECT_EQ(a.head.right, nullptr);
    EXPECT_EQ(qvtreelist(root), &a);
    EXPECT_EQ(a.head.left, nullptr);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST_F(TreeServices, HostTreeWalkedByTheModule) {
  std::vector<LevelNode> nodes(500);
  std::set<std::string> expected;
  host.run([&] {
    void *root = nullptr;
    for (LevelNode &n : nodes) {
      random_key(n);
      qvtreeins(&root, &n, key_len, key_at);
      expected.insert(key_of(&n));
    }
    auto *top = static_cast<ztrenode *>(root);
    // The walk has to leave the root's links as it found them, so they are copied before it
    // starts.
    ztrenode saved = *top;
    std::vector<std::string> walked;
    // Each call is given the same root and yields the next node; null ends the walk. It is run to
    // that end because qvtreelist rejects a tree whose walk is still open.
    for (ztrenode *n = ztreord(top); n != nullptr; n = ztreord(top)) walked.push_back(key_of(n));
    EXPECT_EQ(walked, std::vector<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(std::memcmp(&saved, top, sizeof saved), 0);
    // The host still inserts into the tree the module walked.
    LevelNode extra{};
    std::memcpy(extra.key, "\xff\xff\xff\xff\xff\xff", key_len);
    // Six 0xff bytes are the greatest key possible, so the node goes to the far right. Should a
    // random node already hold that key, the insertion is skipped.
    if (expected.insert(key_of(&extra)).second) {
      EXPECT_EQ(qvtreeins(&root, &extra, key_len, key_at), &extra);
    }
    EXPECT_TRUE(tree_shape(static_cast<ztrenode *>(root)).fault.empty());
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST_F(TreeServices, ModuleTreeListedByTheHost) {
  std::vector<LevelNode> nodes(700);
  std::set<std::string> expected;
  host.run([&] {
    ztrenode *root = nullptr;
    for (LevelNode &n : nodes) {
      random_key(n);
      // Duplicates are passed in as well; the list matches the set only if they add no second
      // node.
      ztrebld(&root, &n.head, key_len, key_at, nullptr);
      expected.insert(key_of(&n));
    }
    EXPECT_EQ(listed(qvtreelist(root)), std::vector<std::string>(expected.begin(), expected.end()));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST_F(TreeServices, MisuseEndsTheStep) {
  struct Case {
    const char *what;
    void (*call)();
  } cases[] = {
      {"null root address",
       [] {
         LevelNode n{};
         qvtreeins(nullptr, &n, key_len, key_at);
       }},
      {"null node",
       [] {
         void *root = nullptr;
         qvtreeins(&root, nullptr, key_len, key_at);
       }},
      {"negative length",
       [] {
         LevelNode n{};
         void *root = nullptr;
         qvtreeins(&root, &n, -1, key_at);
       }},
      {"open walk",
       [] {
         LevelNode a{}, b{};
         // A key unlike the zeros of a makes two nodes, so the single ztreord call below stops
         // partway through the walk.
         std::memcpy(b.key, "zzzzzz", key_len);
         void *root = nullptr;
         qvtreeins(&root, &a, key_len, key_at);
         qvtreeins(&root, &b, key_len, key_at);
         ztreord(static_cast<ztrenode *>(root));
         qvtreelist(root);
       }},
  };
  for (const Case &c : cases) {
    host.run(c.call);
    // A step that ended well has no failure value, which never equals the code, so misuse that
    // goes unnoticed fails here too.
    EXPECT_EQ(host.last_step().failure(), zuv::kHostFailureCode) << c.what;
    EXPECT_NE(host.messages().find("Internal problem"), std::string::npos) << c.what;
  }
}

}  // namespace
