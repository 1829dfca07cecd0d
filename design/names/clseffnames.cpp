/*
 * Assembles the name and label of each design column from its members. name_column gathers the
 * CLASS members and the continuous members in two separate pairs of buffers, then joins the pairs
 * in the order quantfirst asks for. It reads the colname, collabel, label and finalname fields of
 * the levels, so those have to be complete beforehand. Names are cut to the host's limit, labels
 * to the label field.
 */
#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "design/names/clsnameparts.h"

namespace {

constexpr int32_t lab = zcn_labelfield;

// A blank-padded name of at most n characters, built by appending trimmed pieces.
struct Name {
  // limit may not exceed zcn_namefield, the size of text.
  explicit Name(int32_t limit) : n(limit) { std::memset(text, ' ', sizeof text); }
  void add(const char *piece, int32_t len) {
    // Pieces beyond the limit are cut or dropped silently, so long columns may end up with equal
    // names.
    const int32_t room = std::max(0, n - used);
    const int32_t take = std::min(len, room);
    std::memcpy(text + used, piece, static_cast<size_t>(take));
    used += take;
    while (used > 0 && text[used - 1] == ' ') --used;  // a cut piece may end in a blank
  }
  void add(const Name &other) { add(other.text, other.used); }
  int32_t n, used = 0;
  char text[zcn_namefield];
};

// The level of a crossed or constructed member: the owner's prefix and the column name.
void crossed_piece(const zcnlevel &m, int32_t n, Name &out) {
  const zcnvar &v = *m.owner;
  Name piece(n);
  piece.add(v.name, std::min(zcnprefix(&v, n), zcntextlen(v.name, n)));
  piece.add(m.colname, zcntextlen(m.colname, n));
  out.add(piece);
}

void name_column(zcneff &c, int32_t n) {
  Name cn(n), qn(n);
  char cl[lab], ql[lab];
  std::memset(cl, ' ', sizeof cl);
  std::memset(ql, ' ', sizeof ql);
  const char *sep = c.sepint.text != nullptr ? c.sepint.text : " * ";
  const int32_t seplen = c.sepint.text != nullptr ? std::max(c.sepint.len, 0) : 3;

  for (int32_t i = 0; i < c.nways; ++i) {
    const zcnlevel &m = *c.levels[i];
    // Crossed members use the variable prefix with colname and collabel; nested ones use
    // finalname, which already carries its prefix, and the plain label.
    if (i < c.ncrossed) {
      crossed_piece(m, n, cn);
      zcnappend(cl, m.collabel, lab, lab, sep, seplen);
    } else {
      cn.add(m.finalname, zcntextlen(m.finalname, n));
      zcnappend(cl, m.label, lab, lab, sep, seplen);
    }
  }
  const bool alone = c.nquant == 1 && c.nways == 0;
  for (int32_t k = 0; k < c.nquant; ++k) {
    const zcnquant &q = *c.quants[k];
    // Every later member keeps at least one character of the name.
    const int32_t budget = n - (cn.used + qn.used) - (c.nquant - k - 1);
    // With n = 32, 20 characters used and 3 members to come, the first may take 32 - 20 - 2 = 10,
    // leaving one each for the other two.
    if (budget > 0) qn.add(q.name, std::min(budget, zcntextlen(q.name, n)));
    const bool labelled = zcntextlen(q.label, lab) > 0;
    // An unlabelled member of a product is represented by its name, but a lone continuous column
    // without a label keeps a blank one.
    if (labelled || alone)
      zcnappend(ql, q.label, lab, lab, sep, seplen);
    else
      zcnappend(ql, q.name, lab, n, sep, seplen);
  }

  Name whole(n);
  whole.add(c.quantfirst != 0 ? qn : cn);
  whole.add(c.quantfirst != 0 ? cn : qn);
  std::memset(c.name, ' ', sizeof c.name);
  std::memcpy(c.name, whole.text, static_cast<size_t>(n));
  std::memcpy(c.label, c.quantfirst != 0 ? ql : cl, sizeof c.label);
  // The separator appears only when both parts have text, so a purely CLASS or purely continuous
  // column gets none.
  zcnappend(c.label, c.quantfirst != 0 ? cl : ql, lab, lab, sep, seplen);
}

}  // namespace

extern "C" void zcneffnames(zcneff *records, int32_t count) {
  const int32_t n = zcnnamemax();
  for (int32_t i = 0; i < count; ++i) name_column(records[i], n);
}
