/*
 * Makes a design's column names distinct by putting a number after a name that repeats an earlier
 * one. Columns are taken in order, and each is looked up in a tree of the names already settled,
 * so it is checked against those names as changed, not as given. The repeat counters live in the
 * tree's nodes.
 */
#include "design/colunique.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/services.h"
#include "host/failure.h"
#include "numeric/pools.h"
#include "numeric/text.h"
#include "numeric/tree.h"

namespace {

// A name of the tree: head, the counter of the name's repeats, the name (NUL-terminated).
constexpr int32_t count_off = 24, name_off = 28;

int32_t &counter(ztrenode *n) { return *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(n) + count_off); }
char *name_of(ztrenode *n) { return reinterpret_cast<char *>(n) + name_off; }

// k must be at least 1, since the logarithm of 0 is not finite; 9 gives 1 and 10 gives 2.
int32_t digits(int32_t k) { return static_cast<int32_t>(std::log10(static_cast<double>(k))) + 1; }

}  // namespace

extern "C" {

int32_t zcmpname(const void *a, const void *b, int32_t, int32_t offset) {
  const char *x = a != nullptr ? static_cast<const char *>(a) + offset : "";
  const char *y = b != nullptr ? static_cast<const char *>(b) + offset : "";
  const int64_t c = zcmpblank(x, std::strlen(x), y, std::strlen(y));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void zcoluniq(zdesinfo *d, zpool *pool) {
  if (d->colnames == nullptr || d->ncols <= 0) return;
  int32_t longest = 0;
  for (int32_t c = 0; c < d->ncols; ++c) {
    if (d->colnames[c] != nullptr) longest = std::max(longest, static_cast<int32_t>(std::strlen(d->colnames[c])));
  }
  int32_t limit = qvnamemax();
  // Leaves room for a number after the longest name: a longest name of 5 and 120 columns give 5 +
  // 2 + 1 = 8, unless qvnamemax is lower.
  limit = std::min(limit, longest + static_cast<int32_t>(std::log10(d->ncols + 1.0)) + 1);
  zpool *names = qvpoolnew(nullptr, 1024, 0);
  if (names == nullptr) qvfail(qvrc_nomem, 0);
  ztrenode *root = nullptr;
  for (int32_t c = 0; c < d->ncols; ++c) {
    auto *node = static_cast<ztrenode *>(zpoolget(names, limit + 32, 0x3006));
    if (node == nullptr) qvfail(qvrc_nomem, 0);
    counter(node) = 1;
    char *name = name_of(node);
    std::memset(name, ' ', static_cast<size_t>(limit));
    const char *old = d->colnames[c] != nullptr ? d->colnames[c] : "";
    const int32_t n = std::min(limit, static_cast<int32_t>(std::strlen(old)));
    std::memcpy(name, old, static_cast<size_t>(n));
    name[n] = 0;
    bool changed = false;
    for (ztrenode *seen = c > 0 ? ztrefind(&root, node, 0, name_off, zcmpname) : nullptr; seen != nullptr;
         seen = ztrefind(&root, node, 0, name_off, zcmpname)) {
      // With columns x2, x, x the third first becomes x2 and meets the first column's node, whose
      // counter gives 2 again and then 3, so it ends as x3.
      const int32_t k = ++counter(seen);
      counter(node) = k;
      const int32_t nd = digits(k);
      // A number that does not fit after the name replaces its end; a limit shorter than the
      // number leaves no name that could be unique, and the number is cut with the name.
      const int32_t at = n + nd > limit ? std::max(0, limit - nd) : n;
      char buf[16];
      std::snprintf(buf, sizeof buf, "%d", k);
      const int32_t fit = std::min(nd, limit - at);
      std::memcpy(name + at, buf, static_cast<size_t>(fit));
      name[at + fit] = 0;
      changed = true;
      if (fit < nd) break;
    }
    if (changed) {
      d->flags2 |= zdes_namechg;
      const size_t len = std::strlen(name);
      // The old buffer holds at least n characters and the NUL, so a name no longer than n is
      // written in place. A new buffer comes from the caller's pool, because the names pool is
      // deleted on return.
      if (static_cast<int32_t>(len) > n || d->colnames[c] == nullptr) {
        auto *fresh = static_cast<char *>(zpoolget(pool, static_cast<int64_t>(len) + 1, 0x3004));
        if (fresh == nullptr) qvfail(qvrc_nomem, 0);
        d->colnames[c] = fresh;
      }
    }
    if (d->colnames[c] != nullptr) std::memcpy(d->colnames[c], name, std::strlen(name) + 1);
    ztrebld(&root, node, 0, name_off, zcmpname);
  }
  qvpooldel(names);
}

}  // extern "C"
