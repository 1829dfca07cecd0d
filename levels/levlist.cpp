// The level arrays of one CLASS variable, made from its level tree once a pass has ended:
// formatted texts and unformatted values in level order, the ORDER the variable asks for, the
// reference level, and a copy of the texts in byte order for look-up.
#include <cmath>
#include <cstring>
#include <utility>

#include "base/globals.h"
#include "base/keys.h"
#include "base/messages.h"
#include "base/services.h"
#include "base/text.h"
#include "host/failure.h"
#include "levels/levctx.h"
#include "levels/levthr.h"

namespace {

// Null comes back only for a size of 0 or less; a failed allocation goes to qvfail, so the callers
// do not test the result.
void *block(zpool *pool, int64_t size, bool zero = false) {
  if (size <= 0) return nullptr;
  void *b = pool->alloc(pool, size, zero ? zpool_zeroed : zpool_plain);
  if (b == nullptr) qvfail(qvrc_nomem, 0);
  return b;
}

// The 16-byte unformatted value of a level.
struct LevelValue {
  // A character value is a pointer with its length in len; for a numeric level len is not written
  // and must not be read.
  union {
    double num;
    char *raw;
  };
  int32_t len;
  int32_t reserved;
};
// fill_row in the coding matrix steps through these entries as pairs of doubles, so the size and
// the place of num are fixed.
static_assert(sizeof(LevelValue) == 16);

bool has_format(const qvvardesc *d) { return d != nullptr && (d->fmtnamelen != 0 || d->infmtnamelen != 0); }
bool numeric(const zclsvar &c) { return c.desc != nullptr && c.desc->type == qvvar_num; }

// How zsortrec is to order one kind of record. The key width may be smaller than the record size,
// which is rounded up for some orders.
struct SortPlan {
  int32_t recsize, keywidth;
  const char *primary, *secondary;
};

int32_t round8(int32_t n) { return (n + 7) / 8 * 8; }

// Chooses the record size and sort keys for an ORDER; fill_record must lay out its bytes to match.
// The frequency key runs the other way round: without descending, the most frequent level comes
// first. In the two-part orders the secondary key breaks ties in frequency.
SortPlan plan(const zclsvar &c, int32_t order, int32_t rawlen) {
  const bool up = c.descending == 0;
  const int32_t w = c.width;
  switch (order) {
    case 'D': return {8, 8, up ? "L" : "-L", nullptr};
    case 'F': return {8, 8, up ? "-L" : "L", nullptr};
    case 'I':
      if (numeric(c)) return {8, 8, up ? "D" : "-D", nullptr};
      return {rawlen, rawlen, up ? "S" : "-S", nullptr};
    case 'M': return {w, w, up ? "S" : "-S", nullptr};
    // Frequency and text: a width of 10 gives a key of 18 bytes in a record of 24.
    case 'X': return {round8(w + 8), w + 8, up ? "-X" : "X", up ? "S" : "-S"};
    case 'Y': return {16, 16, up ? "-X" : "X", up ? "L" : "-L"};
    default:  // Z
      if (numeric(c)) return {16, 16, up ? "-X" : "X", up ? "D" : "-D"};
      return {round8(rawlen + 8), rawlen + 8, up ? "-X" : "X", up ? "S" : "-S"};
  }
}

// One record per level, in list order.
void fill_record(uint8_t *rec, const zlevnode *node, const zclsvar &c, int32_t order, int32_t rawlen) {
  // The offsets follow plan: a frequency leads at 0 and the tie-breaker starts at 8. The text
  // comes from the node's key, which is not left-justified as the copies in the level array are.
  auto put = [&](int32_t at, const void *p, int32_t n) { std::memcpy(rec + at, p, static_cast<size_t>(n)); };
  const bool num = numeric(c);
  switch (order) {
    case 'D': put(0, &node->first, 8); break;
    case 'F': put(0, &node->freq, 8); break;
    case 'I': num ? put(0, &node->value.num, 8) : put(0, node->value.raw, rawlen); break;
    case 'M': put(0, node->key, c.width); break;
    case 'X':
      put(0, &node->freq, 8);
      put(8, node->key, c.width);
      break;
    case 'Y':
      put(0, &node->freq, 8);
      put(8, &node->first, 8);
      break;
    default: put(0, &node->freq, 8); num ? put(8, &node->value.num, 8) : put(8, node->value.raw, rawlen);
  }
}

// The test for 0 is needed because strchr also finds the terminating null of the list.
bool known_order(int32_t o) { return std::strchr("DFIMXYZ", o) != nullptr && o != 0; }

// Permutes n 8-byte and 16-byte entries: new position k takes old position index[k].
template <typename T>
void permute(T *a, const int64_t *index, int32_t n, zpool *scratch) {
  // An index of 2, 0, 1 turns A, B, C into C, A, B. The copy is needed since an entry may be
  // overwritten before it is read.
  auto *copy = static_cast<T *>(block(scratch, static_cast<int64_t>(sizeof(T)) * n));
  std::memcpy(copy, a, sizeof(T) * static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) a[k] = copy[index[k]];
  scratch->free(scratch, copy, -1, 4);
}

// The reference level given by value: the first level, in level order, whose text without
// trailing blanks is the given text. The text is justified as the levels were, so that the
// check of the preparation pass and this resolution agree.
int32_t reference_by_value(const zclsvar &c, int32_t n, zpool *scratch) {
  // The buffer takes the longer of the text and the width, so a reference text wider than the
  // variable is compared whole and matches no level. Unless the entry keeps leading blanks, ' ab'
  // becomes 'ab' with L = 2.
  const int32_t w = c.width;
  const int32_t tl = c.reftext != nullptr ? static_cast<int32_t>(std::strlen(c.reftext)) : 0;
  char *t = static_cast<char *>(block(scratch, (tl > w ? tl : w) + 1));
  std::memset(t, ' ', static_cast<size_t>(tl > w ? tl : w));
  if (tl > 0) std::memcpy(t, c.reftext, static_cast<size_t>(tl));
  if (c.nojustify == 0) zjustify(t, tl > w ? tl : w, 'l', nullptr, nullptr);
  const uint64_t L = zlenblank(t, static_cast<uint64_t>(tl));
  int32_t found = -1;
  for (int32_t k = 0; k < n && found < 0; ++k) {
    if (zlenblank(c.levels[k], static_cast<uint64_t>(w)) == L && std::memcmp(c.levels[k], t, L) == 0) found = k;
  }
  scratch->free(scratch, t, -1, 4);
  return found;
}

// Turns the reference codes into a position from 0 to n - 1. Needs c.levels in final order, and at
// least one level. A text that names no level ends in a message and a user error.
void resolve_reference(zclsvar &c, int32_t n, zpool *scratch) {
  if (c.ref == zref_first) c.ref = 0;
  if (c.ref == zref_last) c.ref = n - 1;
  if (c.ref != zref_value) return;
  c.ref = reference_by_value(c, n, scratch);
  if (c.ref >= 0) return;
  qvmsg(qvcat_models, msg_model_reference_not_a_level, static_cast<int32_t>(c.desc->namelen), c.desc->name);
  qvfail(qvrc_usrerr, 0);
}

// The reference level goes last; the levels behind it move up and the recorded reference
// follows it, so the codings code the level the user named.
void move_reference_last(zclsvar &c, int32_t n) {
  // With four levels A, B, C, D and reference 1 the order becomes A, C, D, B and the reference 3.
  // Values move along with their texts so that both arrays keep the same index.
  char *text = c.levels[c.ref];
  LevelValue *values = static_cast<LevelValue *>(c.values);
  const LevelValue value = values[c.ref];
  for (int32_t k = c.ref; k < n - 1; ++k) {
    c.levels[k] = c.levels[k + 1];
    values[k] = values[k + 1];
  }
  c.levels[n - 1] = text;
  values[n - 1] = value;
  c.ref = n - 1;
}

}  // namespace

extern "C" {

int32_t zlevlist(zpool *pool, zlevctx *ctx, zdesinfo *d, int32_t j, char ***levels) {
  zclsvar &c = d->classes[j];
  // From here on the entry is the head of a list linked through the left pointers and no longer a
  // search tree. zlevsort walks the same list.
  ctx->trees[j] = qvtreelist(ctx->trees[j]);
  const int32_t n = ctx->nlev[j], w = c.width;
  *levels = static_cast<char **>(block(pool, 8LL * n));
  c.levsort = static_cast<char **>(block(pool, 8LL * n));
  c.levsortidx = static_cast<int32_t *>(block(pool, 4LL * n));
  c.values = block(pool, 16LL * n);
  auto *values = static_cast<LevelValue *>(c.values);
  int32_t k = 0;
  // The bound on k keeps the arrays from being overrun if list and count differ.
  for (auto *node = static_cast<zlevnode *>(ctx->trees[j]); node != nullptr && k < n;
       node = reinterpret_cast<zlevnode *>(node->links.left), ++k) {
    // The text is copied so that justifying it leaves the node's key alone, which zlevsort still
    // reads.
    char *text = static_cast<char *>(block(pool, w));
    std::memcpy(text, node->key, static_cast<size_t>(w));
    if (c.nojustify == 0) zjustify(text, w, 'l', nullptr, nullptr);
    (*levels)[k] = text;
    if (numeric(c)) {
      values[k].num = node->value.num;
    } else {
      // At least one byte is asked for, because block returns null for a size of 0.
      values[k].raw = static_cast<char *>(block(pool, node->rawlen > 0 ? node->rawlen : 1));
      std::memcpy(values[k].raw, node->value.raw, static_cast<size_t>(node->rawlen));
      values[k].len = node->rawlen;
    }
  }
  // Must be set before zlevsort, whose call of zlevcoding takes the size of the matrix from it.
  c.nlevels = n;
  zlevsort(pool, ctx, d, j, levels, 'L');
  zlevnumber(ctx, d, j);

  // Filled only after zlevsort, so that levsortidx holds final level numbers, with a moved
  // reference already in its last place.
  for (int32_t i = 0; i < n; ++i) {
    c.levsort[i] = (*levels)[i];
    c.levsortidx[i] = i;
  }
  // A shell sort that swaps text and number together; zlevfind halves over this order. Levels B,
  // A, C give the texts A, B, C with the numbers 1, 0, 2.
  for (int32_t gap = n / 2; gap > 0; gap /= 2) {
    for (int32_t i = gap; i < n; ++i) {
      for (int32_t m = i - gap; m >= 0; m -= gap) {
        if (zkeycmp(c.levsort[m], c.levsort[m + gap], w, 0) <= 0) break;
        std::swap(c.levsort[m], c.levsort[m + gap]);
        std::swap(c.levsortidx[m], c.levsortidx[m + gap]);
      }
    }
  }
  return n;
}

// Expects the listed tree and, in that same order, the texts in *levels and the values in
// c.values. Settles the options, sorts, resolves the reference and builds the coding, each step
// relying on the one before.
void zlevsort(zpool *pool, zlevctx *ctx, zdesinfo *d, int32_t j, char ***levels, char) {
  zclsvar &c = d->classes[j];
  const int32_t n = ctx->nlev[j];
  // Options out of range are replaced, not reported: the order by the design's default, the
  // reference by the last level, the direction by ascending.
  if (!known_order(c.order)) c.order = d->deforder;
  if (c.ref < zref_value || c.ref >= n) c.ref = zref_last;
  if (c.descending != 0 && c.descending != 1) c.descending = 0;
  c.levels = *levels;

  int32_t order = c.order;
  bool armed = false;
  // Numbers without a format are ordered by value instead of by text: as text -1 comes before -2,
  // by value after it. Only the local order changes; c.order stays 'M'.
  if (order == 'M' && numeric(c) && !has_format(c.desc)) {
    order = 'I';
    armed = true;
  }
  zpool *scratch = qrn_host->hostpool;
  // The list already runs in order of the formatted text, so ascending 'M' needs no sort.
  if (n > 1 && !(order == 'M' && c.descending == 0)) {
    const auto *first = static_cast<const zlevnode *>(ctx->trees[j]);
    // The first node's raw length is used for all records of a character variable, so no raw value
    // may be shorter.
    const int32_t rawlen = numeric(c) ? 0 : first->rawlen;
    const SortPlan p = plan(c, order, rawlen);
    const int64_t bytes = static_cast<int64_t>(p.recsize) * n;
    // Zeroed only when rounding leaves bytes that fill_record does not write.
    auto *recs = static_cast<uint8_t *>(block(scratch, bytes, p.recsize > p.keywidth));
    auto *index = static_cast<int64_t *>(block(scratch, 8LL * n));
    int32_t k = 0;
    for (auto *node = first; node != nullptr && k < n;
         node = reinterpret_cast<const zlevnode *>(node->links.left), ++k) {
      fill_record(recs + static_cast<int64_t>(k) * p.recsize, node, c, order, rawlen);
      index[k] = k;
    }
    uint8_t *before = nullptr;
    // The records are kept as they stood in text order, to see whether sorting by value moves any.
    if (armed) {
      before = static_cast<uint8_t *>(block(scratch, bytes));
      std::memcpy(before, recs, static_cast<size_t>(bytes));
    }
    zsortrec(recs, n, index, p.primary, p.secondary, p.keywidth, p.recsize);
    // ordnote marks that value order differs from text order; it is set only for ascending order,
    // and not when the design turns the note off.
    if (armed && std::memcmp(before, recs, static_cast<size_t>(bytes)) != 0 && c.descending == 0 &&
        (d->flags & zdes_noordnote) == 0 && c.ordnote == 0) {
      c.ordnote = 1;
    }
    // One index for both arrays keeps text and value of a level together. The node list itself
    // stays in its old order.
    permute(c.levels, index, n, scratch);
    permute(static_cast<LevelValue *>(c.values), index, n, scratch);
    if (before != nullptr) scratch->free(scratch, before, -1, 4);
    scratch->free(scratch, index, -1, 4);
    scratch->free(scratch, recs, -1, 4);
  }

  // Comes after the permutation, because the position found must be one in the final order.
  resolve_reference(c, n, scratch);
  // The reference keeps its place under zdes_fullrank or when the entry asks for it with refstay.
  if ((d->flags & zdes_fullrank) == 0 && c.ref != n - 1 && c.refstay == 0) move_reference_last(c, n);
  // Last, since the rows of the matrix follow the final level order and c.ref.
  zlevcoding(pool, &c);
}

}  // extern "C"
