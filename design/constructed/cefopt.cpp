// Spline options of an EFFECT statement: read, normalised, and refused when they contradict.
#include "design/constructed/cefopt.h"

#include "base/messages.h"
#include "base/services.h"
#include "design/constructed/cefentries.h"
#include "design/constructed/cefslots.h"
#include "host/failure.h"
#include "host/missing.h"

namespace {

namespace sl = zcefslots;

// Severity only rises, so a later warning cannot hide an earlier refusal.
void raise(zdesinfo *d, int32_t severity) {
  if (d->severity < severity) d->severity = severity;
}

void warn(zdesinfo *d, int32_t number) {
  qvmsg(qvcat_effects, number);
  raise(d, 4);
}

void warn_named(zdesinfo *d, int32_t number, const char *name, int32_t namelen) {
  qvmsg(qvcat_effects, number, namelen, name);
  raise(d, 4);
}

bool given(double v) { return !is_missing(v); }

// Shell sort with gaps halving from half the smallest power of two that holds the list.
void shell_sort(double *v, int32_t n) {
  if (n < 2) return;
  int32_t span = 2;
  while (span < n) span *= 2;
  for (int32_t gap = span / 2; gap >= 1; gap /= 2) {
    for (int32_t i = gap; i < n; ++i) {
      const double x = v[i];
      int32_t j = i;
      for (; j >= gap && v[j - gap] > x; j -= gap) v[j] = v[j - gap];
      v[j] = x;
    }
  }
}

// A copy of a list slot in the design's pool, so sorting leaves the statement as it was.
double *list_copy(const qvstmt *s, int32_t n, int32_t *count) {
  const double *src = sl::list<double>(s, n, count);
  if (*count == 0) return nullptr;
  double *v = static_cast<double *>(zcefalloc(static_cast<int64_t>(*count) * 8));
  for (int32_t i = 0; i < *count; ++i) v[i] = src[i];
  return v;
}

}  // namespace

extern "C" {

// Sorting first puts equal values side by side, so one run counter is enough. Kept values are
// moved down within the same array, and those beyond the returned count are leftovers. With degree
// 1, the list 5 2 2 2 2 becomes 2 2 5 and the result is 3.
int32_t zcefthin(zdesinfo *d, double *v, int32_t n, int32_t degree, const char *name, int32_t namelen) {
  shell_sort(v, n);
  int32_t run = 0, kept = 0;
  double current = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    // The test on i keeps a first value of 0 from matching the initial value of current.
    if (i > 0 && v[i] == current) {
      if (++run > degree + 1) continue;
    } else {
      current = v[i];
      run = 1;
    }
    v[kept++] = v[i];
  }
  if (kept < n) {
    qvmsg(qvcat_effects, msg_effect_knots_repeated, namelen, name, degree + 1);
    raise(d, 4);
  }
  return kept;
}

// Steps depend on their order: the basis is settled first, then the knot method and bounds that
// fit it, then the degree, and only then are the knots read, because thinning and the length check
// use the final degree. The record must arrive with splvalues null, since only the list methods
// set it and the last check tests it.
int32_t zcefopt(zdesinfo *d, zcefdesc *o, int32_t nconst, qvstmt *s, const char *name, int32_t namelen) {
  const double missing = standard_missing();
  o->splnatural = sl::flag(s, sl::f_natural);
  o->splsplit = sl::flag(s, sl::f_split) || (d->flags2 & zdes_splsep);
  // Splitting into one effect per basis column implies separate splines.
  o->splseparate = sl::flag(s, sl::f_separate) || o->splsplit;
  o->spldegree = sl::number(s, sl::degree, 3);
  int32_t basis = sl::number(s, sl::basis, 3);
  o->spllowbound = sl::real(s, sl::lowbound, missing);
  o->splhighbound = sl::real(s, sl::highbound, missing);
  o->splknotmeth = static_cast<uint8_t>(sl::number(s, sl::knotmethod, zknot_equal));

  if (basis == 1 && o->splnatural) {
    warn_named(d, msg_effect_natural_truncated_power, name, namelen);
    basis = 2;
  }
  // Basis 3, also the default, leaves the choice open: truncated power for a natural spline,
  // B-spline otherwise.
  if (basis == 3) basis = o->splnatural ? 2 : 1;
  o->splbasis = static_cast<uint8_t>(basis);

  o->splpowers = 2;
  if (sl::flag(s, sl::f_dropone)) o->splpowers = 1;
  // Tested last, so it wins when both drop flags are given.
  if (sl::flag(s, sl::f_dropdegree)) o->splpowers = 0;
  o->splrangesw = sl::flag(s, sl::f_range);

  const bool bound = given(o->spllowbound) || given(o->splhighbound);
  if (o->splbasis == 2) {
    if (o->splknotmeth == zknot_scale) {
      warn(d, msg_effect_multiscale_needs_bspline);
      o->splknotmeth = zknot_equal;
    }
    if (bound) warn(d, msg_effect_bounds_with_truncated_power);
    if (o->splrangesw) warn(d, msg_effect_range_knots_need_bspline);
    // Truncated power cannot take a whole knot sequence, so the values are then read as an
    // ordinary list and skip the minimum length check.
    if (o->splknotmeth == zknot_full) {
      warn(d, msg_effect_knot_sequence_needs_bspline);
      o->splknotmeth = zknot_list;
    }
  } else {
    if (o->splrangesw && bound) {
      warn(d, msg_effect_range_knots_replace_bounds);
      o->spllowbound = o->splhighbound = missing;
    }
    // The bounds are read again, not taken from bound, because the range step above may just have
    // cleared them; otherwise the same bounds would be warned about twice.
    if (o->splknotmeth == zknot_full && (given(o->spllowbound) || given(o->splhighbound))) {
      warn(d, msg_effect_bounds_with_knot_sequence);
      o->spllowbound = o->splhighbound = missing;
    }
  }
  if (o->splnatural && o->spldegree != 3) {
    warn_named(d, msg_effect_natural_made_cubic, name, namelen);
    o->spldegree = 3;
  }

  // A separate spline needs one slot per effect, a joint one a slot for each constituent.
  const int32_t nsplines = o->splseparate ? 1 : nconst;
  if (nsplines > 0) {
    o->splnper = static_cast<int32_t *>(zcefalloc(static_cast<int64_t>(nsplines) * 4));
    o->splper2 = static_cast<double *>(zcefalloc(static_cast<int64_t>(nsplines) * 8));
  }

  const qvstmtslot *knots = sl::slot(s, sl::nknots);
  const bool knots_number = knots != nullptr && knots->given == sl::number_form;
  switch (o->splknotmeth) {
    case zknot_equal: o->splnknots = knots_number ? static_cast<int32_t>(knots->n.num) : 3; break;
    case zknot_scale:
      o->splminlevel = sl::number(s, sl::minlevel, 0);
      o->splmaxlevel = sl::number(s, sl::maxlevel, 7);
      o->splseparate = 1;
      break;
    case zknot_list:
    case zknot_frac:
    case zknot_full:
      o->splvalues = list_copy(s, sl::knotlist, &o->splnknots);
      o->splnknots = zcefthin(d, o->splvalues, o->splnknots, o->spldegree, name, namelen);
      // A whole sequence is measured after thinning: a cubic needs at least 6 values, and dropped
      // repeats do not count.
      if (o->splknotmeth == zknot_full && o->splbasis == 1 && o->splnknots < 2 * o->spldegree) {
        qvmsg(qvcat_effects, msg_effect_knot_sequence_too_short, o->spldegree, 2 * o->spldegree);
        raise(d, qvrc_optfail);
        return 1;
      }
      break;
    case zknot_pctl:
      o->splpctdef = knots != nullptr ? knots->given : 0;
      if (o->splpctdef == sl::number_form) {
        o->splnknots = static_cast<int32_t>(knots->n.num);
        break;
      }
      o->splpcts = list_copy(s, sl::nknots, &o->splnknots);
      for (int32_t i = 0; i < o->splnknots; ++i) {
        // Written as a negated range test so that a NaN is refused too, as it fails both
        // comparisons.
        if (!(o->splpcts[i] >= 0.0 && o->splpcts[i] <= 100.0)) {
          qvmsg(qvcat_effects, msg_effect_percent_outside, o->splpcts[i]);
          raise(d, qvrc_optfail);
          return 3;
        }
      }
      // No percents at all counts as a request for 3 percentiles, and the form is switched to a
      // number so that readers do not look for a list.
      if (o->splnknots == 0) {
        warn(d, msg_effect_default_percentiles);
        o->splpctdef = sl::number_form;
        o->splnknots = 3;
      } else {
        o->splnknots = zcefthin(d, o->splpcts, o->splnknots, o->spldegree, name, namelen);
      }
      break;
    default: break;
  }

  if (o->splnatural && o->splvalues != nullptr) {
    // The values are ascending after zcefthin, so comparing neighbours finds every repeat.
    // Thinning still lets a cubic keep 4 equal knots, while a natural spline allows none.
    for (int32_t i = 1; i < o->splnknots; ++i) {
      if (o->splvalues[i] == o->splvalues[i - 1]) {
        qvmsg(qvcat_effects, msg_effect_natural_repeated_knots, namelen, name);
        raise(d, qvrc_optfail);
        return 1;
      }
    }
  }
  return 0;
}

}  // extern "C"
