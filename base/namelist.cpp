/*
 * Compares and searches two kinds of name list. Flat lists of fixed-width entries go through
 * list_of, which clamps count and width, and are then scanned linearly with memcmp; the two set
 * comparisons count matching entries of A and let relation turn the count into a result. Chunked
 * lists hold length-prefixed names and can only be walked from a chunk's start. Nothing is
 * allocated or changed but the caller's outputs.
 */
#include "base/namelist.h"

#include <cstring>

namespace {

struct List {
  const char *base;
  int32_t n;
  size_t w;
  const char *at(int32_t i) const { return base + static_cast<size_t>(i) * w; }
};

List list_of(const char *base, int32_t n, int32_t w) {
  // A width of 0 or less becomes 0, and then all entries compare equal, since memcmp of no bytes
  // gives 0.
  return {base, n > 0 ? n : 0, w > 0 ? static_cast<size_t>(w) : 0};
}

int32_t count_in(const List &list, const char *entry) {
  int32_t count = 0;
  for (int32_t i = 0; i < list.n; ++i) {
    if (std::memcmp(list.at(i), entry, list.w) == 0) ++count;
  }
  return count;
}

bool occurs_in(const List &list, const char *entry) {
  for (int32_t i = 0; i < list.n; ++i) {
    if (std::memcmp(list.at(i), entry, list.w) == 0) return true;
  }
  return false;
}

// The relation of A to B from k, the number of entries of A that B accounts for.
int32_t relation(int32_t k, int32_t na, int32_t nb) {
  // With A = {x, y} and B = {x, y, z}, k is 2, na 2 and nb 3: the result is -1. With B = {x, z}, k
  // is 1 and reaches neither count: 999. An empty A against a filled B gives -1, two empty lists
  // 0.
  if (k >= na) return k >= nb ? 0 : -1;
  return k >= nb ? 1 : 999;
}

}  // namespace

extern "C" {

int32_t znlsetcmp(const char *a, int32_t na, const char *b, int32_t nb, int32_t w) {
  const List la = list_of(a, na, w);
  const List lb = list_of(b, nb, w);
  int32_t found = 0;
  for (int32_t i = 0; i < la.n; ++i) {
    if (occurs_in(lb, la.at(i))) ++found;
  }
  return relation(found, la.n, lb.n);
}

int32_t znlmulcmp(const char *a, int32_t na, const char *b, int32_t nb, int32_t w) {
  const List la = list_of(a, na, w);
  const List lb = list_of(b, nb, w);
  int32_t kept = 0;
  for (int32_t i = 0; i < la.n; ++i) {
    // A = {x, x} and B = {x, x, y} keep both entries of A, so the result is -1.
    if (count_in(la, la.at(i)) == count_in(lb, la.at(i))) ++kept;
  }
  return relation(kept, la.n, lb.n);
}

int32_t znlcount(const char *list, int32_t n, const char *name, int32_t w) {
  return count_in(list_of(list, n, w), name);
}

int32_t znlfind(const char *list, int32_t n, const char *name, int32_t w) {
  const List l = list_of(list, n, w);
  for (int32_t i = 0; i < l.n; ++i) {
    if (std::memcmp(l.at(i), name, l.w) == 0) return i;
  }
  // The caller's n comes back, not the clamped one, so comparing the result with n detects a miss
  // even for a negative n.
  return n;
}

int32_t znlget(const qvnamechunk *list, int32_t i, const char **text, int32_t *length) {
  if (list == nullptr || i < 0) return 1;
  int32_t first = 0;  // index of the chunk's first name
  const qvnamechunk *chunk = list;
  while (chunk != nullptr && chunk->last < i) {
    first = chunk->last + 1;
    chunk = chunk->next;
  }
  if (chunk == nullptr) return 1;
  const uint8_t *at = chunk->names;
  // Names have no fixed width, so each earlier one in the chunk is stepped over by its length
  // byte. For i = 5 after a chunk with last = 3, first is 4 and one name is skipped. The text
  // returned points into the chunk and has no terminator.
  for (int32_t k = first; k < i; ++k) at += 1 + *at;
  *text = reinterpret_cast<const char *>(at + 1);
  *length = *at;
  return 0;
}

int32_t znlfindc(const qvnamechunk *list, int32_t n, const char *name, int32_t length) {
  // Names are read in order, chunk after chunk: each chunk holds names first..last, each a
  // length byte followed by its text.
  int32_t index = 0;
  for (const qvnamechunk *chunk = list; chunk != nullptr && index < n; chunk = chunk->next) {
    const uint8_t *p = chunk->names;
    for (int32_t k = chunk->first; k <= chunk->last && index < n; ++k, ++index) {
      const int32_t len = p[0];
      // The length is tested first, so memcmp never reads past the stored name.
      if (len == length && std::memcmp(p + 1, name, static_cast<size_t>(len)) == 0) return index;
      p += 1 + len;
    }
  }
  return n;
}

int32_t znlpairs(const char *a, int32_t na, int32_t *outa, const char *b, int32_t nb, int32_t *outb, int32_t w) {
  const List la = list_of(a, na, w);
  const List lb = list_of(b, nb, w);
  int32_t pairs = 0;
  for (int32_t i = 0; i < la.n; ++i) {
    for (int32_t j = 0; j < lb.n; ++j) {
      // Repeats pair with each other: two equal entries in both lists give four pairs, outa 0, 0,
      // 1, 1 and outb 0, 1, 0, 1.
      if (std::memcmp(la.at(i), lb.at(j), la.w) != 0) continue;
      if (outa != nullptr) outa[pairs] = i;
      if (outb != nullptr) outb[pairs] = j;
      ++pairs;
    }
  }
  return pairs;
}

}  // extern "C"
