/*
 * Writes naming records to the host log for debugging without changing them. zcneffdump prints up
 * to two lines per column, one for its CLASS members and one for its continuous members, followed
 * by the separator. zcnvardump prints each variable's fields and then walks its chain of levels.
 * Both work under the log mode that ruled_line resets, so the order of the mode calls matters.
 */
#include <cstdint>

#include "base/services.h"
#include "base/text.h"
#include "design/names/clsnameparts.h"

namespace {

// Leaves the log mode at 0 whatever it was before, so a caller that needs -1 has to set it again
// afterwards.
void ruled_line() {
  qvlogmode(nullptr, -1);
  qvlogrep('-', 51);
  qvlogeol();
  qvlogmode(nullptr, 0);
}

// members is nways on a CLASS line and nquant on a QUANT line, so the third number depends on the
// line's kind.
void counts(const zcneff &c, int32_t members) {
  qvlogtext(" (", -1, 0);
  qvlogint(c.funcnum, -5, 0);
  qvlogtext(",", -1, 0);
  qvlogint(c.effectnum, -5, 0);
  qvlogtext(",", -1, 0);
  qvlogint(members, -5, 0);
  qvlogtext(") ->", -1, 0);
}

void dump_column(const zcneff &c, int32_t n) {
  // A column with both kinds of members gets both lines, each with the same full name. The owner
  // of each level must be set, as its name is printed.
  if (c.nways != 0) {
    qvlogtext("CLASS: ", -1, 0);
    qvlogtext(c.name, n, 0);
    counts(c, c.nways);
    for (int32_t i = 0; i < c.nways; ++i) {
      qvlogtext(" ", -1, 0);
      qvlogtext(c.levels[i]->owner->name, n, 0);
    }
    qvlogtext(" ->", -1, 0);
    for (int32_t i = 0; i < c.nways; ++i) {
      qvlogtext(" ", -1, 0);
      qvlogtext(c.levels[i]->class_, n, 0);
    }
    qvlogeol();
  }
  if (c.nquant != 0) {
    qvlogtext("QUANT: ", -1, 0);
    qvlogtext(c.name, n, 0);
    counts(c, c.nquant);
    for (int32_t k = 0; k < c.nquant; ++k) {
      qvlogtext(" ", -1, 0);
      qvlogtext(c.quants[k]->name, n, 0);
    }
    qvlogeol();
  }
  // A null separator text stands for the default and is passed with length 0; the default itself
  // is not printed.
  qvlogf("sepint   = %*s.", c.sepint.text != nullptr ? c.sepint.len : 0, c.sepint.text);
}

// Measures the whole field and, unlike zcntextlen, does not look for a NUL first.
int32_t label_len(const char *label) { return static_cast<int32_t>(zlenblank(label, zcn_labelfield)); }

void dump_variable(const zcnvar &v, int32_t n) {
  ruled_line();
  qvlogf("name     = %*s.", n, v.name);
  // reflev is not blanked by zcnalloc, so an unset one starts with a NUL and is passed with length
  // -1.
  qvlogf("reflev   = %*s.", v.reflev[0] != 0 ? n : -1, v.reflev);
  qvlogf("label    = %*s.", label_len(v.label), v.label);
  qvlogf("nfl      = %d.", v.nfl);
  qvlogf("nflen    = %d.", v.nflen);
  qvlogf("cprefix  = %d.", v.cprefix);
  qvlogf("lprefix  = %d.", v.lprefix);
  qvlogf("sepnv    = %*s.", v.sepnv.text != nullptr ? v.sepnv.len : 0, v.sepnv.text);
  qvlogf("order    = %c.", v.order);
  qvlogf("varnum   = %d.", v.varnum);
  qvlogf("nclasses = %d.", v.nclasses);
  qvlogf("classnum = %d.", v.classnum);
  qvlogf("index    = %d.", v.index);
  qvlogf("numeric  = %d.", v.numeric);
  qvlogf("reflevfound= %d.", v.reflevfound);
  qvlogf("firstinfun= %d.", v.firstinfun);
  qvlogf("orthcoding= %d.", v.orthcoding);
  // The chain must end in a null next. After zcnlevnames the label shown is the composed one, not
  // the level's own.
  for (const zcnlevel *l = v.levels; l != nullptr; l = l->next) {
    ruled_line();
    qvlogf("  class    = %*s.", n, l->class_);
    qvlogf("  label    = %*s.", label_len(l->label), l->label);
    qvlogf("  freq     = %g.", l->freq);
    qvlogf("   addflag = %d.", l->addflag);
    qvlogf("  next     = %p.", static_cast<void *>(l->next));
  }
  ruled_line();
}

}  // namespace

extern "C" {

int32_t zcneffdump(const zcneff *records, int32_t count) {
  const int32_t n = zcnnamemax();
  if (count > 1) {
    ruled_line();
    qvlogf("Name (func num,effect num,nways) -> vars -> levels");
    ruled_line();
  }
  // Set after the heading, because the ruled lines there put the mode back to 0.
  qvlogmode(nullptr, -1);
  for (int32_t i = 0; i < count; ++i) dump_column(records[i], n);
  qvlogmode(nullptr, 0);
  if (count > 1) ruled_line();
  return 0;
}

int32_t zcnvardump(const zcnvar *records, int32_t count) {
  const int32_t n = zcnnamemax();
  for (int32_t i = 0; i < count; ++i) dump_variable(records[i], n);
  return 0;
}

}  // extern "C"
