/*
 * Small editing helpers for blank-padded fixed-width texts. None of them writes a terminating NUL,
 * and whatever does not fit the width is dropped or overlaid.
 */
#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "design/names/clsnameparts.h"

extern "C" {

void zcnshift(zcneff *records, int32_t count, int32_t width, const char *text, int32_t n, int32_t overwrite) {
  if (width <= 0) width = zcnnamemax();
  width = std::min(width, zcn_namefield);
  // A piece wider than the name field would be written outside it.
  if (text == nullptr || n <= 0 || n > width) return;
  for (int32_t i = 0; i < count; ++i) {
    char *name = records[i].name;
    const int32_t c = std::min(zcntextlen(name, width), width);
    int32_t at;
    // With width 32 and a piece of 3, a name of 10 characters is overwritten from position 7 or
    // extended at 10; one of 30 has the piece placed at 29, over its last character.
    if (overwrite != 0)
      at = std::max(c - n, 0);
    else
      at = c + n < width ? c : width - n;
    std::memcpy(name + at, text, static_cast<size_t>(n));
  }
}

void zcnsqueeze(char *dest, const char *a, const char *b, int32_t width, int32_t lena, int32_t lenb) {
  if (width <= 0) return;
  std::memset(dest, ' ', static_cast<size_t>(width));
  int32_t used = 0;
  for (int32_t i = 0; i < lena && used < width; ++i) {
    if (a[i] != ' ') dest[used++] = a[i];
  }
  // A destination filled by a leaves b out entirely.
  if (used >= width) return;
  for (int32_t i = 0; i < lenb && used < width; ++i) {
    if (b[i] != ' ') dest[used++] = b[i];
  }
}

void zcnleft(const char *source, char *dest) {
  const int32_t n = zcnnamemax();
  int32_t from = 0;
  while (from < n && source[from] == ' ') ++from;
  int32_t to = from;
  while (to < n && source[to] != 0) ++to;
  // The two may overlap when a name is left-justified in place.
  std::memmove(dest, source + from, static_cast<size_t>(to - from));
  // Blanks the tail that a shifted name leaves behind when source and dest are the same field.
  std::memset(dest + (to - from), ' ', static_cast<size_t>(n - (to - from)));
}

void zcnappend(char *text, const char *piece, int32_t width, int32_t piecewidth, const char *sep, int32_t seplen) {
  int32_t p = zcntextlen(text, width);
  const int32_t q = piece != nullptr && piecewidth > 0 ? zcntextlen(piece, piecewidth) : 0;
  // Returning before the separator is written keeps an empty piece from leaving a dangling one.
  if (q <= 0) return;
  if (p > 0 && sep != nullptr) {
    for (int32_t i = 0; i < seplen; ++i) {
      if (p >= width) return;  // no room left for the piece
      text[p++] = sep[i];
    }
  }
  for (int32_t i = 0; i < q && p < width; ++i) text[p++] = piece[i];
}

}  // extern "C"
