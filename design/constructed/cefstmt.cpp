// Constructed effects from the step's EFFECT statements, in two passes over the statement
// chain: the first checks each statement and counts what it makes, the second fills the
// design's constructed effects in statement order. QUARNEL's grammar has no EFFECT statement,
// so in its runs both passes find nothing.
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "design/constructed/cefentries.h"
#include "design/constructed/cefpass.h"
#include "design/constructed/cefslots.h"
#include "host/failure.h"
#include "levels/effintern.h"

namespace {

namespace sl = zcefslots;

// The blank after the word is compared too, so a longer name beginning with EFFECT does not match.
// The name must have at least 7 readable bytes.
bool is_effect(const qvstmt *s) { return std::memcmp(s->name, "EFFECT ", 7) == 0; }

// Name and distinct constituents; 1 (message given) when there are none.
int32_t begin(zcefpass *p) {
  const qvstmtslot *names = sl::slot(p->stmt, sl::name);
  p->name = "";
  p->namelen = 0;
  if (names != nullptr && names->data != nullptr) zeffnameat(names->data, 0, &p->name, &p->namelen);
  int32_t n = 0;
  int32_t *list = sl::list<int32_t>(p->stmt, sl::constituents, &n);
  if (n == 0) {
    qvmsg(qvcat_effects, msg_effect_no_constituents, p->namelen, p->name);
    zcefsev(p->design, qvrc_usrerr);
    return 1;
  }
  // Duplicates are removed in the statement's own list and the shorter count is stored in its
  // slot, so later readers of the slot see the same constituents as this pass.
  p->nconst = zdupdel(list, n);
  p->stmt->slots[sl::constituents].n.count = p->nconst;
  p->consts = list;
  return 0;
}

// The number of terms of degree 1 to d, found as all products up to degree d less the constant.
// Two constituents with degree 2 give 6 - 1 = 5, the total zpolterms reaches.
int32_t poly_count(const zcefpass *p) {
  if ((p->design->flags2 & zdes_polyone) || sl::flag(p->stmt, sl::f_polyone)) return 1;
  const int32_t d = sl::number(p->stmt, sl::polydegree, 1);
  const int32_t all = zbinom(p->nconst + d, d);
  // The overflow value is passed on unchanged, so that the total check in zcefread refuses it.
  return all == 2147483647 ? all : all - 1;
}

// Only the two counts matter here. The lists themselves are ignored.
bool counts_lookup(const qvstmt *s) {
  int32_t keys = 0, second = 0;
  sl::list<int32_t>(s, sl::keys, &keys);
  sl::list<int32_t>(s, sl::lookup2, &second);
  return keys > 1 || second > 0;
}

// Returns the number of effects made, or a negative value on failure. A statement of another kind
// makes none.
int32_t fill(zcefpass *p) {
  switch (sl::number(p->stmt, sl::kind, 0)) {
    case zcef_multimember: return zcefmkmulti(p);
    case zcef_collection: return zcefmkcoll(p);
    case zcef_spline: return zcefmkspline(p);
    case zcef_polynomial: return zcefmkpoly(p);
    case zcef_lookup: return zcefmklookup(p);
    default: return 0;
  }
}

// The statement's one-character option, copied into every constructed effect it made.
void one_character(zcefpass *p, int32_t made) {
  if (!sl::flag(p->stmt, sl::f_onechar)) return;
  int32_t len = 0;
  const char *text = sl::list<const char>(p->stmt, sl::onechar, &len);
  // An empty option leaves a blank and a long one its first character. Both bring a message, and
  // the step goes on.
  char c = ' ';
  if (len > 1) qvmsg(qvcat_effects, msg_effect_option_too_long, p->namelen, p->name);
  if (len == 0) qvmsg(qvcat_effects, msg_effect_option_empty, p->namelen, p->name);
  if (len > 0) c = text[0];
  for (int32_t k = 0; k < made; ++k) {
    p->cefs[k].swchar = 1;
    p->cefs[k].sepchar = static_cast<uint8_t>(c);
  }
}

// Location and scale sums for the polynomials that standardise by method 1 or 2, over the
// numeric constituents of every constructed effect.
zcefstats *std_sums(zdesinfo *d) {
  zcefstats *st = static_cast<zcefstats *>(zcefalloc(sizeof(zcefstats)));
  st->sum1 = static_cast<double *>(zcefalloc(static_cast<int64_t>(d->nvars) * 8));
  st->sum2 = static_cast<double *>(zcefalloc(static_cast<int64_t>(d->nvars) * 8));
  st->marked = static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(d->nvars) * 4));
  for (int32_t c = 0; c < d->ncef; ++c) {
    for (int32_t k = 0; k < d->cefs[c].nnum; ++k) {
      int32_t &m = st->marked[d->cefs[c].num[k]];
      // The mark is tested before it is set, so a variable used by several effects counts once in
      // nmarked.
      if (!m) ++st->nmarked;
      m = 1;
    }
  }
  return st;
}

}  // namespace

extern "C" {

// Severity only rises, so a later and milder problem does not hide an earlier one.
void zcefsev(zdesinfo *d, int32_t s) {
  if (d->severity < s) d->severity = s;
}

const qvvardesc *zcefvdesc(const zcefpass *p, int32_t varnum) {
  qvvardesc *desc = nullptr;
  qvvarinfo(p->dataset, varnum, &desc);
  return desc;
}

char *zcefstrdup(const char *text, int32_t len) {
  char *b = static_cast<char *>(zcefalloc(len + 1));
  if (len > 0) std::memcpy(b, text, static_cast<size_t>(len));
  return b;
}

// Returns 0 when all statements are filled or there are none, and a positive code on failure. The
// counting pass has to finish first, since it gives the size of the effect array.
int32_t zcefread(zdesinfo *d, void *dataset) {
  zparsectl *ctl = zeffctl();
  qvstmt *first = ctl != nullptr ? ctl->first : nullptr;
  // Cleared before anything can return, so an early exit leaves no effects.
  d->ncef = 0;
  d->cefs = nullptr;
  d->cefstmt = nullptr;
  d->nlookup = 0;
  d->lookups = nullptr;

  int32_t statements = 0;
  for (qvstmt *s = first; s != nullptr; s = s->next) statements += is_effect(s);
  if (statements == 0) return 0;

  // Name, constituents and spline options found while counting are kept here for the filling pass.
  zcefpass *passes = static_cast<zcefpass *>(zcefalloc(static_cast<int64_t>(statements) * sizeof(zcefpass)));
  int32_t k = 0;
  int64_t total = 0;
  for (qvstmt *s = first; s != nullptr; s = s->next) {
    if (!is_effect(s)) continue;
    zcefpass &p = passes[k++];
    p.design = d;
    p.dataset = dataset;
    p.stmt = s;
    if (begin(&p) != 0) return 1;
    // Kinds without a count of their own make at most one effect, so one place is set aside.
    int32_t made = 1;
    switch (sl::number(s, sl::kind, 0)) {
      case zcef_polynomial: made = poly_count(&p); break;
      case zcef_spline: made = zcefsplcount(&p); break;
      case zcef_lookup: d->nlookup += counts_lookup(s); break;
      default: break;
    }
    // A negative count is a negated return code, turned back here.
    if (made < 0) return -made;
    total += made;
    if (total >= 2147483647) {
      qvmsg(qvcat_effects, msg_effect_no_design_columns, p.namelen, p.name);
      zcefsev(d, qvrc_optfail);
      return 1;
    }
  }

  d->cefstmt = static_cast<zcefstmt *>(zcefalloc(static_cast<int64_t>(statements) * sizeof(zcefstmt)));
  // Allocated once at its full size, so the pointers the passes keep into it stay valid.
  d->cefs = static_cast<zcef *>(zcefalloc(total * static_cast<int64_t>(sizeof(zcef))));
  if (d->nlookup > 0) d->lookups = static_cast<void **>(zcefalloc(d->nlookup * 8LL));

  int32_t next = 0;
  for (k = 0; k < statements; ++k) {
    zcefpass &p = passes[k];
    p.cefs = d->cefs + next;
    const int32_t made = fill(&p);
    if (made < 0) return 1;
    for (int32_t c = 0; c < made; ++c) {
      // The statement's kind is used only where the filling method has set none.
      if (p.cefs[c].kind == 0) p.cefs[c].kind = sl::number(p.stmt, sl::kind, 0);
      p.cefs[c].mmnorm = sl::flag(p.stmt, sl::f_mm1);
      p.cefs[c].mmallmiss = sl::flag(p.stmt, sl::f_mm2);
    }
    one_character(&p, made);
    // These facts about the statement go on its first effect only. With nothing made, cefs[0]
    // would be the place of the next statement's effect.
    if (made > 0) {
      p.cefs[0].ceffirst = 1;
      p.cefs[0].nmade = made;
      p.cefs[0].stmtname = zcefstrdup(p.name, p.namelen);
      p.cefs[0].stmtnamelen = p.namelen;
    }
    d->cefstmt[k].first = next;
    d->cefstmt[k].count = made;
    next += made;
    // Raised after each statement, so after a failure ncef covers only the statements that were
    // finished.
    d->ncef = next;
  }

  bool method1 = false, method2 = false;
  // Runs after all statements are filled, because std_sums marks the variables of every effect in
  // the design.
  for (int32_t c = 0; c < d->ncef; ++c) {
    const zcefpoly *poly = d->cefs[c].kind == zcef_polynomial ? d->cefs[c].poly : nullptr;
    if (poly == nullptr || poly->pstdmode == 0) continue;
    method1 |= poly->pstdmeth == 1;
    method2 |= poly->pstdmeth == 2;
  }
  if (method1) d->polystd1 = std_sums(d);
  if (method2) d->polystd2 = std_sums(d);
  return 0;
}

}  // extern "C"
