// Fixed-width name lists: set and multiset relations, counting, finding and pairing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/namelist.h"

namespace {

constexpr int32_t W = 4;

// Entries blank-padded to W bytes, one after the other.
std::string list(std::initializer_list<const char *> names) {
  std::string out;
  for (const char *n : names) {
    std::string e(n);
    // Pads a short name and also cuts one longer than W, so each entry is exactly W bytes and
    // entry i starts at i * W.
    e.resize(W, ' ');
    out += e;
  }
  return out;
}

int32_t count_of(const std::string &l) { return static_cast<int32_t>(l.size() / W); }

// Both calls give 0 for equal lists, -1 when the first lies within the second, 1 the other way
// round and 999 when neither holds. A name repeated more often in one list does not count as
// containment for the multiset call: {X, X} against {X} gives 999, not 1.
TEST(NameLists, SetAndMultisetRelations) {
  struct Case {
    std::string a, b;
    int32_t set, multiset;
  } cases[] = {
      {list({"X", "Y"}), list({"Y", "X"}), 0, 0},
      {list({"X"}), list({"X", "Y"}), -1, -1},
      {list({"X", "Y"}), list({"X"}), 1, 1},
      {list({"X", "Z"}), list({"X", "Y"}), 999, 999},
      {list({}), list({"X"}), -1, -1},
      {list({}), list({}), 0, 0},
      {list({"X", "X"}), list({"X"}), 0, 999},  // entries are counted, not values
      {list({"X", "X"}), list({"X", "X"}), 0, 0},
      {list({"x"}), list({"X"}), 999, 999},  // no case folding
      {list({"X "}), list({"X"}), 0, 0},     // the same four bytes
  };
  for (const Case &c : cases) {
    EXPECT_EQ(znlsetcmp(c.a.data(), count_of(c.a), c.b.data(), count_of(c.b), W), c.set)
        << '[' << c.a << "] [" << c.b << ']';
    EXPECT_EQ(znlmulcmp(c.a.data(), count_of(c.a), c.b.data(), count_of(c.b), W), c.multiset)
        << '[' << c.a << "] [" << c.b << ']';
  }
  const std::string x = list({"X"});
  // The null pointer is allowed here because the count of -3 leaves no entry to read; the result
  // is that of an empty list against {X}.
  EXPECT_EQ(znlsetcmp(nullptr, -3, x.data(), 1, W), -1);  // a negative count is empty
}

// znlfind gives the zero-based index of the first match, or n itself when there is none. Callers
// must therefore test against the count they passed and not against -1: D is "found" at 4 of 4,
// and CC at 2 when only two entries are searched.
TEST(NameLists, CountAndFind) {
  const std::string l = list({"A", "B", "A", "CC"});
  const std::string a = list({"A"}), cc = list({"CC"}), d = list({"D"}), a_lower = list({"a"});
  EXPECT_EQ(znlcount(l.data(), 4, a.data(), W), 2);
  EXPECT_EQ(znlcount(l.data(), 4, d.data(), W), 0);
  EXPECT_EQ(znlcount(l.data(), 0, a.data(), W), 0);
  EXPECT_EQ(znlfind(l.data(), 4, a.data(), W), 0);
  EXPECT_EQ(znlfind(l.data(), 4, cc.data(), W), 3);
  EXPECT_EQ(znlfind(l.data(), 4, d.data(), W), 4);
  EXPECT_EQ(znlfind(l.data(), 4, a_lower.data(), W), 4);
  EXPECT_EQ(znlfind(l.data(), 2, cc.data(), W), 2);  // only the first n entries count
}

TEST(NameLists, Pairs) {
  const std::string a = list({"X", "Y", "X"}), b = list({"X", "X"});
  // Three entries against two can give at most 3 * 2 = 6 pairs. The -1 left in the last two slots
  // shows that nothing is written beyond the count returned.
  std::vector<int32_t> ia(6, -1), ib(6, -1);
  // X stands at 0 and 2 in the first list and at 0 and 1 in the second, which makes 2 * 2 = 4
  // pairs, ordered by the first index and then by the second.
  EXPECT_EQ(znlpairs(a.data(), 3, ia.data(), b.data(), 2, ib.data(), W), 4);
  EXPECT_EQ(ia, (std::vector<int32_t>{0, 0, 2, 2, -1, -1}));
  EXPECT_EQ(ib, (std::vector<int32_t>{0, 1, 0, 1, -1, -1}));
  // With null for both index arrays the call only counts, so a caller can learn the size before it
  // allocates.
  EXPECT_EQ(znlpairs(a.data(), 3, nullptr, b.data(), 2, nullptr, W), 4);
  const std::string z = list({"Z"});
  EXPECT_EQ(znlpairs(a.data(), 3, ia.data(), z.data(), 1, ib.data(), W), 0);
}

// A chunked list as the parser keeps it: chunks of length-prefixed names.
struct Chunks {
  std::vector<qvnamechunk> chunks;
  // The vector gets its full size before any chunk is filled, since the next pointers hold
  // addresses of its elements and growing it would leave them dangling.
  Chunks(std::initializer_list<std::vector<std::string>> groups) : chunks(groups.size()) {
    // Runs on across the chunks, because first and last are positions in the whole list: the two
    // names of the first chunk get 0 to 1, the three of the second 2 to 4.
    int32_t index = 0;
    size_t c = 0;
    for (const auto &names : groups) {
      qvnamechunk &chunk = chunks[c];
      std::memset(&chunk, 0, sizeof chunk);
      chunk.first = index;
      // Names are packed as a length byte and then the characters, without a terminator, so a name
      // can have at most 255 bytes.
      uint8_t *p = chunk.names;
      for (const std::string &n : names) {
        *p++ = static_cast<uint8_t>(n.size());
        std::memcpy(p, n.data(), n.size());
        p += n.size();
        ++index;
      }
      chunk.last = index - 1;
      // Links the previous chunk to this one; the last chunk keeps the null next that the memset
      // gave it, which ends the list.
      if (c > 0) chunks[c - 1].next = &chunk;
      ++c;
    }
  }
  const qvnamechunk *head() const { return &chunks[0]; }
};

TEST(NameLists, FindInChunkedList) {
  const Chunks l({{"AGE", "RACE"}, {"AGEGROUP", "age", "RE"}});
  struct Case {
    const char *name;
    int32_t n;
    int32_t expected;
  } cases[] = {
      {"AGE", 5, 0}, {"RACE", 5, 1}, {"AGEGROUP", 5, 2},
      {"age", 5, 3}, {"RE", 5, 4},   {"AG", 5, 5},  // lengths must match
      {"RE", 4, 4},                                 // beyond the first n names
      {"ZZ", 9, 9},                                 // fewer names than n: not found
  };
  // A miss gives n back even when n is larger than the list: ZZ with n = 9 ends after five names
  // and still returns 9.
  for (const Case &c : cases) {
    EXPECT_EQ(znlfindc(l.head(), c.n, c.name, static_cast<int32_t>(std::strlen(c.name))), c.expected) << c.name;
  }
  EXPECT_EQ(znlfindc(nullptr, 3, "AGE", 3), 3);
}

}  // namespace
