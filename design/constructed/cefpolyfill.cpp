// The filling pass of polynomial EFFECT statements: the polynomial record with its term
// tables and naming texts, then one constructed effect for all terms or one per term.
#include "base/messages.h"
#include "base/services.h"
#include "design/constructed/cefentries.h"
#include "design/constructed/cefpass.h"
#include "design/constructed/cefslots.h"
#include "host/failure.h"

namespace {

namespace sl = zcefslots;

// A text slot, or the default when it was not given.
void text_option(const qvstmt *s, int32_t n, const char *fallback, int32_t fallbacklen, const char **text,
                 int32_t *len) {
  // A slot that is given but holds no text yields an empty string, not the default. Given text is
  // copied, so the result does not point into the statement.
  const qvstmtslot *v = sl::slot(s, n);
  if (v != nullptr) {
    *len = v->n.count > 0 && v->data != nullptr ? v->n.count : 0;
    *text = *len > 0 ? zcefstrdup(static_cast<const char *>(v->data), *len) : "";
  } else {
    *text = fallback;
    *len = fallbacklen;
  }
}

// Takes the options from the statement only. The caller still has to add pvars, the term tables
// and the arrays for locations and scales.
zcefpoly *record(zcefpass *p, int32_t nvars) {
  const qvstmt *s = p->stmt;
  zcefpoly *r = static_cast<zcefpoly *>(zcefalloc(sizeof(zcefpoly)));
  r->ponename = sl::flag(s, sl::f_polyone);
  // Mode 0 means no standardising. When it is asked for without a mode, 3 applies, which zpolstd
  // takes as both means and scales.
  r->pstdmode = sl::flag(s, sl::f_stdgiven) ? static_cast<uint8_t>(sl::number(s, sl::stdmode, 3)) : 0;
  const bool suffix = sl::flag(s, sl::f_powsuffix), repeat = sl::flag(s, sl::f_repeatnames);
  if (suffix && repeat) qvmsg(qvcat_effects, msg_effect_polynomial_suffix_and_repeat, p->namelen, p->name);
  // When both naming styles are asked for, the message goes out and the power suffix wins.
  r->ppowmode = repeat && !suffix;
  r->pnameprefix = sl::flag(s, sl::f_nameprefix) && (!r->ponename || (p->design->flags2 & zdes_polyone));
  r->pstdmeth = static_cast<uint8_t>(sl::number(s, sl::stdmethod, 3));
  r->pnvars = nvars;
  r->pdegree = sl::number(s, sl::polydegree, 1);
  // The maximum power falls back on the degree, so pdegree has to be read first.
  r->pmaxpow = sl::number(s, sl::maxpower, r->pdegree);
  // The prefix marks standardised values, so without standardising it is empty even if the
  // statement gives one.
  if (r->pstdmode != 0 && !sl::flag(s, sl::f_noprefix)) {
    text_option(s, sl::prefix, "s_", 2, &r->pprefix, &r->pprefixlen);
  } else {
    r->pprefix = "";
    r->pprefixlen = 0;
  }
  text_option(s, sl::powtext, "^", 1, &r->ppowtext, &r->ppowtextlen);
  if (sl::flag(s, sl::f_nosep)) {
    r->psep = "";
    r->pseplen = 0;
  } else {
    text_option(s, sl::separator, "*", 1, &r->psep, &r->pseplen);
  }
  return r;
}

}  // namespace

extern "C" {

// Returns the number of effects filled, which is 1 or the number of terms, or -1 after a failure.
// The caller moves its place in the design's effect array by that number.
int32_t zcefmkpoly(zcefpass *p) {
  zdesinfo *d = p->design;
  if (zvarany(d, p->nconst, p->consts)) {
    qvmsg(qvcat_effects, msg_effect_polynomial_class_constituent, p->namelen, p->name);
    zcefsev(d, qvrc_optfail);
    return -1;
  }
  int32_t *entries = static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(p->nconst) * 4));
  if (zcefnumeric(p, p->nconst, p->consts, entries) != 0) return -1;
  zcefpoly *r = record(p, p->nconst);
  r->pvars = entries;
  // The degree is tested first so that zpolterms runs only with a usable one. Its own failure, too
  // many terms, ends in the same message.
  if (r->pdegree < 1 || zpolterms(r) != 0) {
    qvmsg(qvcat_effects, msg_effect_no_design_columns, p->namelen, p->name);
    zcefsev(d, qvrc_optfail);
    return -1;
  }
  r->ploc = static_cast<double *>(zcefalloc(static_cast<int64_t>(r->pnvars) * 8));
  r->pscale = static_cast<double *>(zcefalloc(static_cast<int64_t>(r->pnvars) * 8));
  r->pstdval = static_cast<double *>(zcefalloc(static_cast<int64_t>(r->pnvars) * 8));
  // Scales start at 1 because zpolstd may leave entries unset, for example when only means are
  // asked for.
  for (int32_t k = 0; k < r->pnvars; ++k) r->pscale[k] = 1.0;
  double *values = static_cast<double *>(zcefalloc(static_cast<int64_t>(r->pnterms) * 8));

  // One effect holds all terms as its columns. onecef is not set here, which makes zpolnam write a
  // text for each term.
  if (r->ponename || (d->flags2 & zdes_polyone)) {
    zcef &c = p->cefs[0];
    c.kind = zcef_polynomial;
    c.nnum = r->pnvars;
    c.num = entries;
    c.ncols = c.nvals = r->pnterms;
    c.values = values;
    c.poly = r;
    zpolnam(d, &c, p->name, p->namelen);
    return 1;
  }
  // Every term is an effect of its own; the first computes the values of all of them.
  const int32_t *term = r->ptermidx;
  int32_t t = 0;
  for (int32_t deg = 1; deg <= r->pdegree; ++deg) {
    for (int32_t k = 0; k < r->pperdegree[deg - 1]; ++k, ++t, term += deg) {
      zcef &c = p->cefs[t];
      c.kind = zcef_polynomial;
      c.ncols = 1;
      // The first effect owns the whole value array, so its nvals covers all terms and zcefval
      // clears them together. For x and y with degree 2 it has 5 values and the other four effects
      // have 1 each.
      c.nvals = t == 0 ? r->pnterms : 1;
      c.onecef = 1;
      c.nsub = r->pnterms;
      c.ceffirst = t == 0;
      // All terms share one record. The repeat mark makes zpolstd skip the later ones, so the
      // record is standardised once.
      c.cefrepeat = t > 0;
      c.nnum = deg;
      c.num = static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(deg) * 4));
      // Terms hold positions among the constituents, and entries turns them into design variable
      // numbers.
      for (int32_t f = 0; f < deg; ++f) c.num[f] = entries[term[f]];
      c.values = values + t;
      c.poly = r;
      c.sharesvals = 1;
      // The owner is an index into the design's effect array, not into the statement's part of it.
      // zcefval follows it to the effect that computes the values.
      c.owner = static_cast<int32_t>(p->cefs - d->cefs);
      zpolnam(d, &c, p->name, p->namelen);
    }
  }
  return r->pnterms;
}

}  // extern "C"
