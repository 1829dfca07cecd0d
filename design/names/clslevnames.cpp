/*
 * Completes the level records of CLASS variables: labels gain the variable's label in front, and
 * finalname joins a name prefix to the level's text. For each variable, zcnlevnames first strips
 * blanks shared by numeric labels, then passes each level to name_level, which cuts the parts with
 * fit and joins them with compose. Labels are rewritten in place, so a second run over the same
 * records would prefix them again.
 */
#include <algorithm>
#include <cstring>

#include "base/services.h"
#include "base/text.h"
#include "design/names/clsnameparts.h"

namespace {

constexpr int32_t lab = zcn_labelfield;
constexpr int32_t half = lab / 2;

int32_t label_len(const char *field) { return zcntextlen(field, lab); }

// Right-justified numbers keep their alignment: only the blanks every label has go.
void strip_common_blanks(zcnvar &v) {
  // Labels with 3 and 2 leading blanks both lose 2, so the shorter number stays indented by one.
  // An entirely blank label counts as 256 and does not hold the others back.
  int32_t common = lab;
  for (const zcnlevel *l = v.levels; l != nullptr; l = l->next) {
    int32_t lead = 0;
    while (lead < lab && l->label[lead] == ' ') ++lead;
    common = std::min(common, lead);
  }
  if (common <= 0) return;
  for (zcnlevel *l = v.levels; l != nullptr; l = l->next) {
    std::memmove(l->label, l->label + common, static_cast<size_t>(lab - common));
    std::memset(l->label + lab - common, ' ', static_cast<size_t>(common));
  }
}

// The parts of "variable label, separator, level label" cut to the label field.
struct Parts {
  int32_t v, s, a;
};

void fit(Parts &p, bool balance) {
  // Balancing gives each side about half the field but lets one side use room the other leaves.
  // With a separator of 1, lengths 200 and 200 become 128 and 127, while 50 and 250 become 50 and
  // 205.
  if (balance && p.v + p.s + p.a > lab) {
    if (p.a > half - p.s) {
      if (p.v > half)
        p.a = half - p.s, p.v = half;
      else
        p.a = lab - p.v - p.s;
    } else if (p.v > half) {
      p.v = lab - p.a - p.s;
    }
  }
  // Parts of 8 characters or fewer are never shortened.
  while (p.v + p.a + p.s > lab) {
    if (p.v >= p.a) {
      if (p.v > 8) --p.v;
      if (p.a >= p.v && p.a > 8) --p.a;
    } else if (p.a > 8) {
      --p.a;
    }
    if (p.s > p.v && p.s > p.a && p.s > 8) --p.s;
  }
}

// field is both the level's text and the destination, so the result is built in workbuf first. The
// parts must already fit the field.
void compose(zcnvar &v, const Parts &p, const char *sep, char *field) {
  std::memset(v.workbuf, ' ', sizeof v.workbuf);
  std::memcpy(v.workbuf, v.label, static_cast<size_t>(p.v));
  std::memcpy(v.workbuf + p.v, sep, static_cast<size_t>(p.s));
  std::memcpy(v.workbuf + p.v + p.s, field, static_cast<size_t>(p.a));
  std::memcpy(field, v.workbuf, sizeof v.workbuf);
}

void name_level(zcnvar &v, zcnlevel &l, int32_t n, int32_t prefix) {
  const int32_t a = label_len(l.label);
  const int32_t b = l.collabel[0] == 0 ? 0 : label_len(l.collabel);
  int32_t v0 = label_len(v.label);
  if (v.lprefix >= 0) v0 = std::min(v0, v.lprefix);
  const char *sep = v.sepnv.text != nullptr ? v.sepnv.text : " ";
  const int32_t seplen = v.sepnv.text != nullptr ? std::max(v.sepnv.len, 0) : 1;
  const bool balance = v.lprefix == -1;

  // Without variable label text, as with lprefix 0, the separator goes too and the level's label
  // stands alone.
  Parts text{v0, v0 == 0 ? 0 : seplen, a};
  fit(text, balance);
  compose(v, text, sep, l.label);
  // Starts again from the full v0, because the column label may need a different cut than the
  // level label.
  Parts column{v0, text.s, b};
  fit(column, balance);
  compose(v, column, sep, l.collabel);

  if (l.colname[0] != 0) {
    zcnjustify(l.colname, n);
    zcnfixnum(l.colname, n);
  }
  char level[zcn_namefield];
  // Works on a copy so that class_ keeps the formatted text.
  std::memcpy(level, l.class_, static_cast<size_t>(n));
  zcnjustify(level, n);
  zcnfixnum(level, n);

  std::memset(l.finalname, ' ', static_cast<size_t>(n));
  const int32_t g = std::min({prefix, zcntextlen(v.name, n), n});
  std::memcpy(l.finalname, v.name, static_cast<size_t>(g));
  // The prefix is placed first and the level text is cut to what remains: TREATMENT with level
  // -1.5 gives TREATMENTN1D5 where numeric texts are made name-like.
  const int32_t t = std::min(static_cast<int32_t>(zlenblank(level, static_cast<uint64_t>(n))), n - g);
  std::memcpy(l.finalname + g, level, static_cast<size_t>(t));
  qvvalidname(nullptr, l.finalname, n, 0);
}

}  // namespace

extern "C" void zcnlevnames(zcnvar *records, int32_t count) {
  const int32_t n = zcnnamemax();
  for (int32_t i = 0; i < count; ++i) {
    zcnvar &v = records[i];
    // Has to precede name_level, which puts the variable's label in front of the blanks being
    // measured.
    if (v.numeric != 0 && v.levels != nullptr) strip_common_blanks(v);
    const int32_t prefix = zcnprefix(&v, n);
    for (zcnlevel *l = v.levels; l != nullptr; l = l->next) name_level(v, *l, n, prefix);
  }
}
