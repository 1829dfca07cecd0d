// Option processing of MATCH (method, ratio options, distance, caliper scale), ORDER= and
// SEED=, CALIPER=, the STRATA and PSWEIGHT statements, EXACT= and STAT=MAH.
#include <cmath>
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "frame/optsteps.h"
#include "host/failure.h"
#include "host/missing.h"
#include "numeric/random.h"
#include "state/optsupport.h"
#include "statement_names.h"

namespace {

// The bound itself, 2^31 - 1, is refused because the seed test uses >=, so the largest seed that
// can be given is 2147483646.
constexpr double kSeedLimit = 2147483647.0;

// A count option's value, refused when it is too large to size arrays with.
int32_t count_option(const qvstmt *main, int32_t slot, const char *option, int32_t absent) {
  // An option that was not given yields the caller's default without passing the size check, so
  // each default has to be a usable count by itself.
  if (qrn_slot(main, slot) == nullptr) return absent;
  const double v = qrn_number(main, slot);
  const qrn_place at(main, slot);
  // The check must come before the cast: a value beyond the cap, or a missing one, never reaches
  // the conversion to int32_t. A fraction that passes is cut, so 2.7 becomes 2.
  if (!qrn_opt_count_ok(v, option)) return absent;
  return static_cast<int32_t>(v);
}

// Called by qrn_opt_match once optform is variable ratio or full. At most one of KMEAN=,
// PCTCONTROL= and NCONTROL= takes effect, in that order of precedence; ratiokind records the
// winner, and each later one that is present only draws a warning.
void ratio_options(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  if (qrn_slot(main, qrn_slot_kmax) == nullptr) {
    const qrn_flagplace at(main, state->match.optform == qrn_opt_varratio ? qrn_flag_varratio : qrn_flag_full);
    qvmsg(kCat, msg_kmax_required);
    qvfail(qvrc_usrerr, 0);
  }
  state->match.kmax = count_option(main, qrn_slot_kmax, "KMAX=", 0);
  // Start from "no ratio option", because the tests below read ratiokind to learn whether an
  // earlier option has already won.
  state->match.ratiokind = qrn_ratio_none;
  state->match.kmean = state->match.pctcontrol = standard_missing();
  state->match.ncontrol = 0;
  if (qrn_slot(main, qrn_slot_kmean) != nullptr) {
    state->match.ratiokind = qrn_ratio_kmean;
    state->match.kmean = qrn_number(main, qrn_slot_kmean);
  }
  if (qrn_slot(main, qrn_slot_pctcontrol) != nullptr) {
    // With KMEAN=, PCTCONTROL= and NCONTROL= all given, ratiokind stays at qrn_ratio_kmean, so
    // this branch and the one for NCONTROL= each warn and leave their values at missing and 0.
    if (state->match.ratiokind == qrn_ratio_kmean) {
      const qrn_place at(main, qrn_slot_pctcontrol);
      qvmsg(kCat, msg_pctcontrol_ignored_for_kmean);
      qrn_warned(state);
    } else {
      state->match.ratiokind = qrn_ratio_pct;
      state->match.pctcontrol = qrn_number(main, qrn_slot_pctcontrol);
    }
  }
  if (qrn_slot(main, qrn_slot_ncontrol) != nullptr) {
    if (state->match.ratiokind == qrn_ratio_kmean || state->match.ratiokind == qrn_ratio_pct) {
      const qrn_place at(main, qrn_slot_ncontrol);
      qvmsg(kCat, state->match.ratiokind == qrn_ratio_kmean ? msg_ncontrol_ignored_for_kmean
                                                            : msg_ncontrol_ignored_for_pctcontrol);
      qrn_warned(state);
    } else {
      state->match.ratiokind = qrn_ratio_ncontrol;
      state->match.ncontrol = count_option(main, qrn_slot_ncontrol, "NCONTROL=", 0);
    }
  }
  // Only the field that belongs to the chosen form is written here; kmin is not set for full
  // matching, nor kmaxtreated for variable ratio, so readers must look at optform first.
  if (state->match.optform == qrn_opt_varratio) {
    state->match.kmin = count_option(main, qrn_slot_kmin, "KMIN=", 1);
  } else {
    state->match.kmaxtreated = count_option(main, qrn_slot_kmaxtreated, "KMAXTREATED=", 1);
  }
  // qrn_opt_match has already stored K= or its default of 1; these forms have no fixed number of
  // controls, so the 0 must be written after that. K=3 with full matching therefore ends as 0.
  state->match.kcontrols = 0;
}

}  // namespace

extern "C" {

// The test is written as "within the cap" so that a missing value, for which every comparison is
// false, is refused too. There is no lower bound: zero and negative values pass and are left to
// the caller.
bool qrn_opt_count_ok(double value, const char *option) {
  if (value <= qrn_count_cap) return true;
  qvmsg(kCat, msg_count_too_large, static_cast<int32_t>(std::strlen(option)), option, value,
        static_cast<int32_t>(qrn_count_cap));
  qvfail(qvrc_usrerr, 0);
  return false;
}

// Must run before qrn_opt_strata, qrn_opt_mah and the plot and width steps, which read matchgiven,
// stat, method and optform. Without MATCH only the three fields cleared first are written, so the
// others mean something only when matchgiven is 1.
void qrn_opt_match(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  state->match.kcontrols = state->group.matching = state->match.matchgiven = 0;
  if (!qrn_flag(main, qrn_flag_match)) return;
  state->group.matching = state->match.matchgiven = 1;
  state->match.kcontrols = count_option(main, qrn_slot_k, "K=", 1);
  state->match.stat = qrn_flag(main, qrn_flag_match_ps) ? qrn_stat_ps
                      : qrn_flag(main, qrn_flag_mah)    ? qrn_stat_mah
                                                        : qrn_stat_lps;

  state->match.method = qrn_method_optimal;
  state->match.replace = state->match.replacek = 0;
  // Replacement outranks greedy, and optimal matching is what remains when neither flag is set.
  // optform is assigned on the optimal branch alone.
  if (qrn_flag(main, qrn_flag_replace)) {
    state->match.method = qrn_method_replace;
    state->match.replace = 1;
    // The buffer has one entry for each control of a treated unit. With K=1 there is no list to
    // keep, so replacek stays 0 and nothing is allocated.
    if (state->match.kcontrols > 1) {
      state->match.replacek = 1;
      state->match.replacebuf = qrn_ints(state, state->match.kcontrols);
    }
  } else if (qrn_flag(main, qrn_flag_greedy)) {
    state->match.method = qrn_method_greedy;
  } else {
    state->match.optform = qrn_opt_fixed;
    if (qrn_flag(main, qrn_flag_varratio)) {
      state->match.optform = qrn_opt_varratio;
    } else if (qrn_flag(main, qrn_flag_full)) {
      state->match.optform = qrn_opt_full;
    }
    if (state->match.optform != qrn_opt_fixed) ratio_options(state);
  }

  // A Mahalanobis distance has no PS or LPS scale of its own, so the caliper's scale is chosen
  // separately, LPS by default. For the other distances the caliper uses the matching distance,
  // and a caliper distance option is ignored with a warning.
  if (state->match.stat == qrn_stat_mah) {
    state->match.calscale = qrn_flag(main, qrn_flag_calps) ? qrn_stat_ps : qrn_stat_lps;
  } else {
    state->match.calscale = state->match.stat;
    if (qrn_flag(main, qrn_flag_caldistance)) {
      const qrn_flagplace at(main, qrn_flag_caldistance);
      if (state->match.stat == qrn_stat_ps) {
        qvmsg(kCat, msg_caliper_distance_ignored, 2, "PS");
      } else {
        qvmsg(kCat, msg_caliper_distance_ignored, 3, "LPS");
      }
      qrn_warned(state);
    }
  }
  state->match.calmult = qrn_flag(main, qrn_flag_calone) ? 0 : 1;
}

void qrn_opt_order(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  state->streams.order = qrn_order_desc;
  // For this option the slot's count field carries a keyword code, not a number of items: 1 is
  // ascending, 2 descending and 4 random. Any other code leaves the descending default.
  if (const qvstmtslot *s = qrn_slot(main, qrn_slot_order)) {
    if (s->n.count == 1) state->streams.order = qrn_order_asc;
    if (s->n.count == 2) state->streams.order = qrn_order_desc;
    if (s->n.count == 4) state->streams.order = qrn_order_random;
  }
  state->streams.randomorder = state->streams.order == qrn_order_random ? 1 : 0;

  double seed = 0;
  if (qrn_slot(main, qrn_slot_seed) != nullptr) {
    seed = qrn_number(main, qrn_slot_seed);
    // Only seeds that are too large are an error. A missing, negative, zero or fractional value
    // below 1 passes this test and becomes 0 further down, which asks for a clock seed.
    if (seed >= kSeedLimit) {
      const qrn_place at(main, qrn_slot_seed);
      qvmsg(kCat, msg_seed_too_large);
      qvfail(qvrc_usrerr, 0);
    }
  }
  // zseed draws a seed from the clock for anything outside 1 to 2^31 - 2.
  state->streams.seed = seed >= 1 && seed < kSeedLimit ? static_cast<int32_t>(seed) : 0;
  // The seed is passed by address and may be replaced, so randstate must be copied after this call
  // to start from the seed really used.
  zseed(&state->streams.seed, zseed_publish);
  state->streams.randstate = state->streams.seed;

  state->match.caliperon = 1;
  state->match.caliper = 0.25;
  if (qrn_slot(main, qrn_slot_caliper) != nullptr) {
    state->match.caliper = qrn_number(main, qrn_slot_caliper);
    // A missing value is the way to switch the caliper off, whereas zero or a negative number is
    // an error. Without this test a missing value would slip past the <= 0 comparison and leave
    // the caliper on.
    if (std::isnan(state->match.caliper)) {
      state->match.caliperon = 0;
    } else if (state->match.caliper <= 0) {
      const qrn_place at(main, qrn_slot_caliper);
      qvmsg(kCat, msg_caliper_not_positive, state->match.caliper);
      qvfail(qvrc_usrerr, 0);
    }
  }
}

void qrn_opt_strata(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  state->stratify.nstrata = 0;
  if (qrn_flag(main, qrn_flag_strata)) {
    if (state->match.matchgiven) {
      const qrn_flagplace at(main, qrn_flag_strata);
      qvmsg(kCat, msg_strata_with_match);
      qrn_warned(state);
    } else {
      const int32_t n = count_option(main, qrn_slot_nstrata, "NSTRATA=", 5);
      // The default is 5 strata. A count below 2 leaves nstrata at 0, which the later steps read
      // as no stratification at all, and no message is given.
      if (n >= 2) {
        state->stratify.nstrata = n;
        state->stratify.stratakey = qrn_flag(main, qrn_flag_keytotal) ? 0 : 1;
        // Each array gets one entry more than there are strata, so 5 strata give 6 entries.
        for (int64_t *&a : state->stratify.strata_n)
          a = static_cast<int64_t *>(qrn_alloc(state, n + 1, sizeof(int64_t)));
        for (double *&a : state->stratify.strata_f64) a = qrn_doubles(state, n + 1);
      }
    }
  }
  state->group.strata = state->stratify.nstrata;
  if (qrn_flag(main, qrn_flag_psweight) && (state->match.matchgiven || state->stratify.nstrata != 0)) {
    const qrn_flagplace at(main, qrn_flag_psweight);
    qvmsg(kCat, msg_psweight_with_match_or_strata);
    qrn_warned(state);
  }
}

void qrn_opt_exact(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  const int32_t n = qrn_count(main, qrn_slot_exact);
  if (n == 0) return;
  state->model.nexact = n;
  state->model.exactlist = qrn_copylist(state, qrn_vars(main, qrn_slot_exact), n);
  state->model.exactindex = qrn_ints(state, n);
  for (int32_t i = 0; i < n; ++i) {
    // exactindex runs parallel to exactlist and holds positions in clslist; a negative result
    // means that the variable is not a classification variable, which EXACT= requires.
    state->model.exactindex[i] = qrn_find(state->input.clslist, state->input.ncls, state->model.exactlist[i]);
    if (state->model.exactindex[i] < 0) {
      int32_t length = 0;
      const char *name = qrn_varname(state, state->model.exactlist[i], &length);
      const qrn_place at(main, qrn_slot_exact, i);
      qvmsg(kCat, msg_variable_not_usable, length, name, 6, "EXACT=");
      qvfail(qvrc_usrerr, 0);
    }
  }
}

// Relies on stat from qrn_opt_match, and on clslist and numlist being complete, since the
// variables are looked up in both.
void qrn_opt_mah(qrn_state *state) {
  if (state->match.stat != qrn_stat_mah) return;
  const qvstmt *main = state->run.mainnode;
  state->mah.nvars = state->mah.dims = qrn_count(main, qrn_slot_mahvar);
  state->mah.vars = qrn_copylist(state, qrn_vars(main, qrn_slot_mahvar), state->mah.nvars);
  state->mah.ps_on = qrn_flag(main, qrn_flag_mahps) ? 1 : 0;
  state->mah.lps_on = qrn_flag(main, qrn_flag_mahlps) ? 1 : 0;
  state->mah.cov = qrn_cov_control;
  // The identity flag is tested last, so it wins if both covariance flags are set.
  if (qrn_flag(main, qrn_flag_covpooled)) state->mah.cov = qrn_cov_pooled;
  if (qrn_flag(main, qrn_flag_covidentity)) state->mah.cov = qrn_cov_identity;
  state->mah.take_sqrt = qrn_flag(main, qrn_flag_sqrtno) ? 0 : 1;

  state->mah.index = qrn_ints(state, state->mah.nvars);
  for (int32_t i = 0; i < state->mah.nvars; ++i) {
    const int32_t v = state->mah.vars[i];
    const qvvardesc *d = qrn_desc(state, v);
    int32_t length = 0;
    const char *name = qrn_varname(state, v, &length);
    // Holds the number of the message to issue, with 0 for an accepted variable. A classification
    // variable is refused even when it is numeric, before numlist is searched.
    int32_t refused = 0;
    if (d != nullptr && d->type == qvvar_char) {
      refused = msg_distance_variable_character;
    } else if (qrn_find(state->input.clslist, state->input.ncls, v) >= 0) {
      refused = msg_variable_not_usable;
    } else {
      state->mah.index[i] = qrn_find(state->model.numlist, state->model.nnum, v);
      if (state->mah.index[i] < 0) refused = msg_not_numeric_analysis_variable;
    }
    if (refused != 0) {
      const qrn_place at(main, qrn_slot_mahvar, i);
      qvmsg(kCat, refused, length, name, 8, "STAT=MAH");
      qvfail(qvrc_noinput, 0);
    }
  }
  // The scores take the dimensions after the listed variables. Three variables with both scores
  // give ps = 3, lps = 4 and dims = 5; the array sizes below depend on this final count.
  if (state->mah.ps_on) state->mah.ps = state->mah.dims++;
  if (state->mah.lps_on) state->mah.lps = state->mah.dims++;
  if (state->mah.dims == 0) {
    const qrn_flagplace at(main, qrn_flag_mah);
    qvmsg(kCat, msg_mah_no_dimension);
    qvfail(qvrc_usrerr, 0);
  }
  const int32_t d = state->mah.dims;
  state->mah.dev = qrn_doubles(state, d);
  state->mah.work = qrn_doubles(state, d);
  // The symmetric matrices are stored as one packed triangle: 5 dimensions need 5 * 6 / 2 = 15
  // entries rather than 25.
  state->mah.sscp_ctl = qrn_doubles(state, d * (d + 1) / 2);
  state->mah.sscp_trt = qrn_doubles(state, d * (d + 1) / 2);
  state->mah.cov_inv = qrn_doubles(state, d * (d + 1) / 2);
}

}  // extern "C"
