/*
 * Builds a column's label from its effect's name and the texts of its row's levels, then takes the
 * column name either from the label or from a prefix and a running number. Buffer sizes are worked
 * out beforehand from the widest texts, so member_width and zcollablen must keep counting at least
 * what level_text writes.
 */
#include "design/names/colshort.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/pools.h"
#include "base/services.h"
#include "design/constructed/cefnames.h"

namespace {

constexpr int32_t name_cap = 32;

// An effect with a cefset indexes that design's constructed effects, not those of d.
const zcef &member_cef(const zdesinfo *d, const zeffect *e, int32_t m) {
  const zdesinfo *owner = e->cefset != nullptr ? e->cefset : d;
  return owner->cefs[e->cefm[m]];
}

// The number of decimal digits less one. Callers add a half, so 10 gives log10(10.5) and 1, clear
// of rounding below the power of ten, and 0 gives 0.
int32_t log_digits(double n) { return static_cast<int32_t>(std::log10(n)); }

bool patterned(int32_t code) {
  return code == zpar_oeff || code == zpar_oref || code == zpar_poly || code == zpar_oord;
}
bool patterned5(int32_t code) { return code == zpar_opoly || code == zpar_obath; }

// Measures zparname's text under zpar_eff, set on a copy so that the design's variable keeps its
// own coding.
int32_t trimmed(const zclsvar &v, int32_t level) {
  char buf[name_cap];
  zclsvar plain = v;
  plain.param = zpar_eff;
  return zparname(&plain, level, buf, sizeof buf);
}

// The widest text a member can put into a label.
int32_t member_width(const zclsvar &v) {
  // With 12 levels this is 1 + 5 = 6, room for four characters and two digits.
  if (patterned(v.param)) return log_digits(v.nlevels + 0.5) + 5;
  if (patterned5(v.param)) return log_digits(v.nlevels + 0.5) + 6;
  int32_t w = 0;
  for (int32_t l = 0; l < v.nlevels; ++l) w = std::max(w, trimmed(v, l));
  return w;
}

// Appends the row's level texts at out (sized by zcollablen); returns the count written.
int32_t level_text(const zdesinfo *d, const zeffect *e, char *out, const int32_t *row) {
  int32_t n = 0;
  for (int32_t m = 0; m < e->ncefm; ++m) {
    const zcef &c = member_cef(d, e, m);
    if (c.maxlevlen == 0) continue;
    out[n++] = ' ';
    const int32_t col = row[m];
    if (c.levtexts != nullptr && c.levtexts[col] != nullptr) {
      std::memcpy(out + n, c.levtexts[col], static_cast<size_t>(c.levlens[col]));
      n += c.levlens[col];
    }
  }
  for (int32_t i = 0; i < e->nclsm; ++i) {
    const zclsvar &v = d->classes[e->clsm[i]];
    if (v.notext) continue;
    // The blank belongs to member 0 itself; if that one has notext, the next text still starts
    // with namesep.
    out[n++] = i == 0 ? ' ' : static_cast<char>(d->namesep);
    char buf[name_cap];
    const int32_t len = zparname(&v, row[e->ncefm + i], buf, sizeof buf);
    std::memcpy(out + n, buf, static_cast<size_t>(len));
    n += len;
  }
  return n;
}

}  // namespace

extern "C" {

int32_t zcollab(const zdesinfo *design, const zeffect *effect, char *out, const int32_t *row) {
  return level_text(design, effect, out, row);
}

int32_t zcollablen(const zdesinfo *d, const zeffect *e, const int32_t *row) {
  int32_t n = 0;
  for (int32_t m = 0; m < e->ncefm; ++m) {
    const zcef &c = member_cef(d, e, m);
    // The blank is counted even when maxlevlen is 0 and level_text writes nothing, so the result
    // may exceed the length written.
    n += 1 + (c.maxlevlen != 0 && c.levlens != nullptr ? c.levlens[row[m]] : 0);
  }
  for (int32_t i = 0; i < e->nclsm; ++i) {
    const zclsvar &v = d->classes[e->clsm[i]];
    if (v.notext) continue;
    const int32_t index = row[e->ncefm + i];
    if (patterned(v.param))
      n += log_digits(index + 1.5) + 6;
    else if (patterned5(v.param))
      n += log_digits(index + 1.5) + 7;
    else
      n += 1 + trimmed(v, index);
  }
  return n;
}

void zshrtnam(zdesinfo *d, zpool *pool, int32_t effect, int32_t width) {
  const zeffect *e = &d->effects[effect];
  int32_t a = 0, b = 0;
  for (int32_t m = 0; m < e->ncefm; ++m) a += 1 + member_cef(d, e, m).maxlevlen;
  for (int32_t i = 0; i < e->nclsm; ++i) {
    const zclsvar &v = d->classes[e->clsm[i]];
    if (!v.notext) b += 1 + member_width(v);
  }
  const int32_t lablen = std::max(a, 0) + width + std::max(b, 0) + 1;
  const bool generated = d->nounique != 0;
  const int32_t prefix = d->genprefixlen > 0 ? d->genprefixlen : 2;
  // For 12 columns and the default prefix this is 1 + 2 + 2 = 5, which holds _X12 and its
  // terminator.
  const int32_t namelen = generated ? log_digits(e->ncols + 0.5) + 2 + prefix : name_cap + 1;
  const int32_t dlen = static_cast<int32_t>(std::strlen(e->name));
  for (int32_t j = 0; j < e->ncols; ++j) {
    const int32_t col = e->firstcol + j;
    const int32_t *row = e->curtab != nullptr ? e->curtab + int64_t{j} * e->tabwidth : nullptr;
    auto *label = static_cast<char *>(zpoolget(pool, lablen, 0));
    std::memset(label, ' ', static_cast<size_t>(lablen));
    std::memcpy(label, e->name, static_cast<size_t>(dlen));
    // In mode 1 level texts start at the common width, the gap being blank from the memset;
    // otherwise they follow the name directly.
    int32_t n = d->shortnames == 1 ? width : dlen;
    if (row != nullptr) n += level_text(d, e, label + n, row);
    label[n] = 0;
    d->collabels[col] = label;
    d->maxlabel = std::max(d->maxlabel, n);
    auto *name = static_cast<char *>(zpoolget(pool, namelen, 0));
    int32_t len;
    if (!generated) {
      len = std::min(n, name_cap);
      std::memcpy(name, label, static_cast<size_t>(len));
      qvvalidname(nullptr, name, len, 0);
    } else if (d->genprefixlen <= 0) {
      len = log_digits(j + 1.5) + 3;
      qvsnprintf(name, namelen, "_X%d", j + 1);
    } else {
      // genprefixlen is one more than the prefix characters printed: with 4 and j = 9, len is 1 +
      // 4 = 5, three prefix characters and 10.
      len = log_digits(j + 1.5) + prefix;
      // The prefix is a counted text; the precision keeps the read within it.
      qvsnprintf(name, namelen, "%.*s%d", d->genprefixlen - 1, d->genprefix, j + 1);
    }
    name[len] = 0;
    d->colnames[col] = name;
    d->maxname = std::max(d->maxname, len);
  }
}

}  // extern "C"
