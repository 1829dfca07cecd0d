// The level number of a formatted value: halving over the levels in byte order while more than
// six candidates remain, then a scan.
#include <cstring>

#include "base/text.h"
#include "levels/levctx.h"

namespace {

// Unsigned byte order, as the level trees and zkeycmp compare.
int compare(const char *a, const char *b, int32_t width) { return std::memcmp(a, b, static_cast<size_t>(width)); }

}  // namespace

extern "C" int32_t zlevfind(void *, zclsvar *c, char *text) {
  const int32_t width = c->width;
  // The levels were left-justified when they were listed; the fetched text must match them.
  if (c->nojustify == 0) zjustify(text, width, 'l', nullptr, nullptr);
  int32_t lo = 0, hi = c->nlevels - 1;
  while (hi - lo > 5) {
    const int32_t mid = (lo + hi) / 2;
    const int r = compare(text, c->levsort[mid], width);
    if (r == 0) return c->levsortidx[mid];
    if (r < 0) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  for (int32_t k = lo; k <= hi; ++k) {
    if (compare(text, c->levsort[k], width) == 0) return c->levsortidx[k];
  }
  return -1;
}
