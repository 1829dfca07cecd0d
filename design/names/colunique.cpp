#include "design/names/colunique.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/pools.h"
#include "base/services.h"
#include "base/text.h"
#include "base/tree.h"
#include "host/failure.h"

namespace {

// A name of the tree: head, the counter of the name's repeats, the name (NUL-terminated).
constexpr int32_t count_off = 24, name_off = 28;

int32_t &counter(ztrenode *n) { return *reinterpret_cast<int32_t *>(reinterpret_cast<char *>(n) + count_off); }
char *name_of(ztrenode *n) { return reinterpret_cast<char *>(n) + name_off; }

int32_t digits(int32_t k) { return static_cast<int32_t>(std::log10(static_cast<double>(k))) + 1; }

// Names for repeats whose number would take the whole name: a first character, then the
// counting digits of an alphabet, limit characters in all. Upper case only, so that two of
// them never differ by case alone. Each first character keeps its own count, so that the
// search over all columns stays linear.
class GeneratedNames {
 public:
  explicit GeneratedNames(int32_t limit) : limit_(limit) {
    span_ = 1;
    for (int32_t i = 1; i < limit && span_ < (int64_t{1} << 56); ++i) span_ *= rest_len;
  }

  // Writes into name the first candidate the tree does not hold; false when none is left.
  bool next(ztrenode **root, ztrenode *node, char *name) {
    const char *own = std::strchr(first, name[0] != 0 ? name[0] : '_');
    const int32_t start = own != nullptr ? static_cast<int32_t>(own - first) : first_len - 1;
    for (int32_t k = 0; k < first_len; ++k) {
      const int32_t f = (start + k) % first_len;
      while (used_[f] < span_) {
        spell(f, used_[f]++, name);
        if (ztrefind(root, node, 0, name_off, zcmpname) == nullptr) return true;
      }
    }
    return false;
  }

 private:
  static constexpr const char *first = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  static constexpr const char *rest = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  static constexpr int32_t first_len = 27, rest_len = 37;

  void spell(int32_t f, int64_t ordinal, char *name) const {
    name[0] = first[f];
    for (int32_t i = limit_ - 1; i >= 1; --i, ordinal /= rest_len) name[i] = rest[ordinal % rest_len];
    name[limit_] = 0;
  }

  int32_t limit_;
  int64_t span_;
  int64_t used_[first_len] = {};
};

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
  limit = std::min(limit, longest + static_cast<int32_t>(std::log10(d->ncols + 1.0)) + 1);
  zpool *names = qvpoolnew(nullptr, 1024, 0);
  if (names == nullptr) qvfail(qvrc_nomem, 0);
  ztrenode *root = nullptr;
  GeneratedNames generated(limit);
  for (int32_t c = 0; c < d->ncols; ++c) {
    auto *node = static_cast<ztrenode *>(zpoolget(names, limit + 32, zpool_zeroed));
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
      const int32_t k = ++counter(seen);
      counter(node) = k;
      const int32_t nd = digits(k);
      // A number that does not fit after the name replaces its end.
      const int32_t at = n + nd > limit ? limit - nd : n;
      changed = true;
      if (at < 1) {
        // The number would leave no first character and no valid name: a generated one.
        counter(node) = 1;
        if (!generated.next(&root, node, name)) qvfail(qvrc_optfail, 0);
        break;
      }
      qvsnprintf(name + at, nd + 1, "%d", k);
    }
    if (changed) {
      d->flags2 |= zdes_namechg;
      const size_t len = std::strlen(name);
      if (static_cast<int32_t>(len) > n || d->colnames[c] == nullptr) {
        auto *fresh = static_cast<char *>(zpoolget(pool, static_cast<int64_t>(len) + 1, zpool_plain));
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
