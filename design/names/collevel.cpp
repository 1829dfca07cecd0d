/*
 * Translates the CLASS part of one combination row into values, filed under each variable's own
 * number in texts or numbers. A patterned coding gets its name from zparname and needs no level
 * values. Other variables read 16-byte raw levels, and the variable's type picks the output array.
 */
#include "design/names/collevel.h"

#include <cstring>

#include "design/constructed/cefnames.h"

namespace {

constexpr int32_t pattern_width = 32;

bool patterned(int32_t code) {
  switch (code) {
    case zpar_oeff:
    case zpar_oref:
    case zpar_poly:
    case zpar_opoly:
    case zpar_oord:
    case zpar_obath: return true;
    default: return false;
  }
}

// The unformatted value of a level: 16 bytes, a double or a text pointer, then the text's length.
struct RawLevel {
  const uint8_t *at;
  double number() const {
    double v;
    std::memcpy(&v, at, sizeof v);
    return v;
  }
  const char *text() const {
    const char *p;
    std::memcpy(&p, at, sizeof p);
    return p;
  }
  int32_t length() const {
    int32_t n;
    std::memcpy(&n, at + 8, sizeof n);
    return n;
  }
};

}  // namespace

extern "C" void zcollvl(const zdesinfo *d, const zeffect *e, const int32_t *row, char **texts, double *numbers) {
  for (int32_t i = 0; i < e->nclsm; ++i) {
    const int32_t v = e->clsm[i];
    const zclsvar &c = d->classes[v];
    // Entries of constructed-effect members come first in the row, hence the offset ncefm.
    const int32_t entry = row[e->ncefm + i];
    if (patterned(c.param)) {
      zparname(&c, entry, texts[v], pattern_width);
      continue;
    }
    // Such a member leaves its slots as the caller filled them.
    if (c.values == nullptr || entry < 0 || entry >= c.nlevels) continue;
    // Entry 3, for example, starts at byte 48.
    const RawLevel raw{static_cast<const uint8_t *>(c.values) + 16 * int64_t{entry}};
    if (c.desc != nullptr && c.desc->type == qvvar_char) {
      if (raw.length() > 0 && raw.text() != nullptr)
        std::memcpy(texts[v], raw.text(), static_cast<size_t>(raw.length()));
    } else {
      numbers[v] = raw.number();
    }
  }
}
