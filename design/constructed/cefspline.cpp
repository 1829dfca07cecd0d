// Spline EFFECT statements: the options checked and the basis sized (counting pass), then
// one constructed effect per sub-effect (filling pass).
#include <cstdio>
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "design/constructed/cefentries.h"
#include "design/constructed/cefpass.h"
#include "host/failure.h"

namespace {

// Levels outside 0 to 30 give the largest int32_t, since the shift would not fit. Level 3 gives 8.
int32_t pow2(int32_t level) { return level >= 0 && level < 31 ? (1 << level) : 2147483647; }

// Basis columns of one spline with the given knot count, as the statement's check sees them.
int32_t checked_columns(const zcefdesc *o, int32_t knots, zcefpass *p) {
  // Three knots with degree 3 give 3 + 3 + 1 = 7 columns, and splpowers 1 lowers that to 6.
  // Callers refuse a result below 1.
  int32_t cols;
  if (o->splnatural) {
    cols = knots;
    // Too few knots for a natural spline only bring a message, and the count goes on with two
    // columns.
    if (cols < 3) {
      qvmsg(qvcat_effects, msg_effect_natural_two_columns, p->namelen, p->name);
      cols = 2;
    }
  } else {
    cols = knots + o->spldegree + 1;
  }
  if (o->splpowers == 0) {
    cols -= o->spldegree + 1;
  } else if (o->splpowers == 1) {
    cols -= 1;
  }
  return cols;
}

// Columns of the basis at one level (multiscale) or of the only spline, as the filling pass
// splits them.
int32_t split_columns(const zcefdesc *o, int32_t level) {
  // The order of the tests matters: knot method scale is settled before the basis is looked at,
  // and the last line serves whatever is left. Degree 3 at level 2, not natural, gives 3 + 1 + 4 =
  // 8.
  const int32_t m = o->spldegree;
  if (o->splknotmeth == zknot_scale) return (o->splnatural ? 3 : m) + 1 + pow2(level);
  if (o->splknotmeth == zknot_full && o->splbasis == 1) return m == 0 ? o->splnknots - m : o->splnknots - m + 1;
  // Here powers are added to the knots. A natural spline with 5 knots and splpowers 2 has 3 + 1 +
  // 1 = 5 columns.
  if (o->splbasis == 2) {
    int32_t n = o->splnatural ? (o->splnknots > 2 ? o->splnknots - 2 : 0) : o->splnknots;
    if (o->splpowers >= 1) n += o->splnatural ? 1 : m;
    if (o->splpowers == 2) n += 1;
    return n;
  }
  return o->splnknots + m + 1;
}

// Must match the loops in zcefmkspline, because this count sizes the array they fill. Levels 1 to
// 3 without splitting give 3 pieces.
int32_t pieces_per_constituent(const zcefdesc *o) {
  if (o->splknotmeth != zknot_scale) return o->splsplit ? split_columns(o, 0) : 1;
  int64_t n = 0;
  for (int32_t L = o->splminlevel; L <= o->splmaxlevel; ++L) n += o->splsplit ? split_columns(o, L) : 1;
  return n > 2147483647 ? 2147483647 : static_cast<int32_t>(n);
}

void append(char *&at, const char *text, int32_t len) {
  std::memcpy(at, text, static_cast<size_t>(len));
  at += len;
}

// statement name, "_variable" with several constituents, "_S<level>" with several levels,
// ":<column>" when columns are split.
void sub_name(zcef &c, const zcefpass *p, const qvvardesc *var, int32_t level, int32_t column) {
  char number[40];
  // An upper bound with room for two numbers. The true length is taken from the write position at
  // the end.
  int32_t len = p->namelen + 2 + (var != nullptr ? var->namelen : 0) + 2 * static_cast<int32_t>(sizeof number);
  char *b = static_cast<char *>(zcefalloc(len + 1));
  char *at = b;
  append(at, p->name, p->namelen);
  if (var != nullptr) {
    *at++ = '_';
    append(at, var->name, var->namelen);
  }
  // The number is formatted while the arguments are worked out, so the buffer is filled before
  // append copies it. A level of -1 or a column of 0 leaves its part out, and with all parts the
  // name looks like spl_x_S2:3.
  if (level >= 0) append(at, number, std::snprintf(number, sizeof number, "_S%d", level));
  if (column > 0) append(at, number, std::snprintf(number, sizeof number, ":%d", column));
  c.name = b;
  c.namelen = static_cast<int32_t>(at - b);
}

}  // namespace

extern "C" {

// Returns how many effects the filling pass will make, or a negated return code on failure. The
// checked options stay in p->opts for zcefmkspline.
int32_t zcefsplcount(zcefpass *p) {
  zdesinfo *d = p->design;
  zcefdesc *o = static_cast<zcefdesc *>(zcefalloc(sizeof(zcefdesc)));
  const int32_t r = zcefopt(d, o, p->nconst, p->stmt, p->name, p->namelen);
  if (r != 0) return -r;
  p->opts = o;
  if (o->splknotmeth == zknot_scale) {
    if (o->splminlevel > o->splmaxlevel) {
      qvmsg(qvcat_effects, msg_effect_knot_levels_reversed, o->splminlevel, o->splmaxlevel, p->namelen, p->name);
      zcefsev(d, qvrc_optfail);
      return -1;
    }
    // Every level is checked, because each level has its own number of columns and one empty level
    // is enough to refuse the statement.
    for (int32_t L = o->splminlevel; L <= o->splmaxlevel; ++L) {
      if (checked_columns(o, pow2(L), p) < 1) {
        qvmsg(qvcat_effects, msg_effect_no_design_columns, p->namelen, p->name);
        zcefsev(d, qvrc_optfail);
        return -1;
      }
    }
  } else if (checked_columns(o, o->splnknots, p) < 1) {
    qvmsg(qvcat_effects, msg_effect_no_design_columns, p->namelen, p->name);
    zcefsev(d, qvrc_optfail);
    return -1;
  }
  // The same test stands in zcefmkspline. If they differed, the effects filled would not fit the
  // room counted.
  if (!o->splseparate || (d->flags2 & zdes_polyone)) return 1;
  const int64_t n = static_cast<int64_t>(p->nconst) * pieces_per_constituent(o);
  // The product is formed in 64 bits and capped, so that a huge count cannot turn negative and
  // look like a failure.
  return n > 2147483646 ? 2147483646 : static_cast<int32_t>(n);
}

int32_t zcefmkspline(zcefpass *p) {
  zdesinfo *d = p->design;
  const zcefdesc *o = p->opts;
  int32_t *entries = static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(p->nconst) * 4));
  if (zcefnumeric(p, p->nconst, p->consts, entries) != 0) return -1;
  if (!o->splseparate || (d->flags2 & zdes_polyone)) {
    zcef &c = p->cefs[0];
    c.kind = zcef_spline;
    c.name = zcefstrdup(p->name, p->namelen);
    c.namelen = p->namelen;
    c.nnum = p->nconst;
    c.num = entries;
    c.opts = static_cast<zcefdesc *>(zcefalloc(sizeof(zcefdesc)));
    *c.opts = *o;
    return 1;
  }
  const bool scale = o->splknotmeth == zknot_scale;
  // Without levels both bounds are 0, so the level loop runs once and sub_name gets -1.
  const int32_t lo = scale ? o->splminlevel : 0, hi = scale ? o->splmaxlevel : 0;
  int32_t n = 0;
  for (int32_t k = 0; k < p->nconst; ++k) {
    // A single constituent needs no variable in the name, which the null stands for.
    const qvvardesc *var = p->nconst > 1 ? d->vars[entries[k]].desc : nullptr;
    for (int32_t L = lo; L <= hi; ++L) {
      const int32_t columns = o->splsplit ? split_columns(o, L) : 1;
      for (int32_t col = 1; col <= columns; ++col) {
        zcef &c = p->cefs[n++];
        c.kind = zcef_spline;
        c.onecef = 1;
        // Each constituent and level starts a new group. Only its second and later columns are
        // marked as repeats.
        c.cefrepeat = col > 1;
        c.nnum = 1;
        // Points into the shared entries array, which must therefore last as long as the effects.
        c.num = entries + k;
        // Each effect gets its own copy of the options, since spllevel differs between levels.
        c.opts = static_cast<zcefdesc *>(zcefalloc(sizeof(zcefdesc)));
        *c.opts = *o;
        if (scale) {
          c.opts->spllevel = static_cast<int32_t *>(zcefalloc(4));
          *c.opts->spllevel = L;
        }
        sub_name(c, p, var, lo < hi ? L : -1, o->splsplit ? col : 0);
      }
    }
  }
  // The total is known only after the loops, so it is set in a pass of its own. Two constituents
  // with levels 1 and 2, not split, give nsub = 4 in all four effects.
  for (int32_t k = 0; k < n; ++k) p->cefs[k].nsub = n;
  return n;
}

}  // extern "C"
