// The statistics vector on which the balance statistics accumulate (the Mahalanobis variables,
// then the displayed continuous covariates not already among them, then PS and LPS), and the
// accumulators sized by it.
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "frame/optsteps.h"
#include "host/failure.h"
#include "state/optsupport.h"
#include "statement_names.h"

namespace {

constexpr double kMaxBlock = 2147483648.0;  // bytes that one run's accumulators may take

// Entries with no descriptor are passed over; an empty design gives false.
bool model_variable(const qrn_state *state, int32_t varnum) {
  const zdesinfo &d = state->model.desinfo;
  for (int32_t i = 0; i < d.nvars; ++i) {
    if (d.vars[i].desc != nullptr && d.vars[i].desc->varnum == varnum) return true;
  }
  return false;
}

// Reads veclen and nclsdisp as they stand, so both must be final before the call.
void sample_arrays(qrn_state *state, qrn_sampblock &b) {
  const int32_t v = state->statvec.veclen, c = state->balance.nclsdisp;
  double **stat[] = {&b.mean_ctl, &b.mean_trt, &b.var_ctl, &b.var_trt, &b.sd,     &b.mdiff,
                     &b.sdiff,    &b.min_ctl,  &b.min_trt, &b.max_ctl, &b.max_trt};
  for (double **a : stat) *a = qrn_doubles(state, v);
  double **cls[] = {&b.cls_sd, &b.cls_var_ctl, &b.cls_var_trt, &b.cls_p_ctl, &b.cls_p_trt, &b.cls_mdiff, &b.cls_sdiff};
  for (double **a : cls) *a = qrn_doubles(state, c);
}

// The per-stratum arrays; NSTRATA= is refused when they would not fit in memory.
void strata_arrays(qrn_state *state) {
  const int32_t n = state->stratify.nstrata, v = state->statvec.veclen, c = state->balance.nclsdisp;
  // Computed in double because the product can exceed 32-bit integers. The factor n cancels the
  // division in 2.0 * v / n, leaving 2v doubles however many strata there are: with n = 5 and v =
  // 4 the term is 1.6, and 8 * 5 * 1.6 is 64 bytes. The caller has already ruled out n = 0.
  const double bytes =
      8.0 * n *
      (qrn_strata_totals + 2.0 * v / n + qrn_strata_statarrays * (v + 1.0) + qrn_strata_clsarrays * (c + 1.0));
  if (bytes >= kMaxBlock) {
    // At NSTRATA= when it was given, else at the STRATA statement.
    if (qrn_slot(state->run.mainnode, qrn_slot_nstrata) != nullptr) {
      const qrn_place at(state->run.mainnode, qrn_slot_nstrata);
      qvmsg(kCat, msg_strata_too_much_memory, 8, "NSTRATA=", n);
    } else {
      const qrn_flagplace at(state->run.mainnode, qrn_flag_strata);
      qvmsg(kCat, msg_strata_too_much_memory, 8, "NSTRATA=", n);
    }
    qvfail(qvrc_usrerr, 0);
    return;
  }
  qrn_sampstats &s = state->statvec.samp;
  for (double *&a : s.str_total) a = qrn_doubles(state, n);
  for (double *&a : s.str_vec) a = qrn_doubles(state, v);
  // A table of v pointers, each to n doubles, so a value is reached by vector position first and
  // stratum second. The class arrays below have the same shape with c in place of v.
  for (double **&a : s.str_stat) {
    a = static_cast<double **>(qrn_alloc(state, v, sizeof(double *)));
    for (int32_t k = 0; k < v; ++k) a[k] = qrn_doubles(state, n);
  }
  for (double **&a : s.str_cls) {
    a = static_cast<double **>(qrn_alloc(state, c, sizeof(double *)));
    for (int32_t k = 0; k < c; ++k) a[k] = qrn_doubles(state, n);
  }
}

}  // namespace

extern "C" void qrn_opt_vector(qrn_state *state) {
  const int32_t width = state->balance.ncontdisp + state->mah.nvars + 2;
  state->statvec.nextra = 0;
  state->statvec.extraflags = qrn_ints(state, width);

  if (state->balance.ncontdisp + state->mah.nvars > 0) {
    state->statvec.vecindex = qrn_ints(state, state->balance.ncontdisp + state->mah.nvars);
    state->statvec.nvec = state->mah.nvars;
    for (int32_t i = 0; i < state->mah.nvars; ++i) {
      // The numeric index is saved in vecindex before its source is overwritten with the vector
      // position: an index of {7, 3} becomes {0, 1}, and vecindex holds {7, 3}.
      state->statvec.vecindex[i] = state->mah.index[i];
      state->mah.index[i] = i;
    }
    for (int32_t j = 0; j < state->balance.ncontdisp; ++j) {
      const int32_t numat = state->balance.contdispindex[j];
      // The search covers the entries filled so far, so a covariate listed twice also shares one
      // position. Continuing the example, displayed indexes {3, 9} become {1, 2}: 3 is found at 1,
      // and 9 is appended, which makes nvec 3 and veclen 5.
      const int32_t at = qrn_find(state->statvec.vecindex, state->statvec.nvec, numat);
      if (at >= 0) {
        state->balance.contdispindex[j] = at;
        continue;
      }
      state->statvec.vecindex[state->statvec.nvec] = numat;
      state->balance.contdispindex[j] = state->statvec.nvec++;
      if (state->model.psdata == 0 && !model_variable(state, state->balance.contdisplist[j])) {
        ++state->statvec.nextra;
        state->statvec.extraflags[j] = 1;
      }
    }
  }
  // Keyed by numeric index and holding the display position, with -1 for no entry because 0 is a
  // valid position. contdispindex now holds vector positions, so the loop below goes through
  // vecindex to recover the numeric index.
  state->statvec.extramap = qrn_ints(state, state->model.nnum);
  for (int32_t i = 0; i < state->model.nnum; ++i) state->statvec.extramap[i] = -1;
  for (int32_t j = 0; j < state->balance.ncontdisp; ++j) {
    if (state->statvec.extraflags[j])
      state->statvec.extramap[state->statvec.vecindex[state->balance.contdispindex[j]]] = j;
  }
  // The last two places have no vecindex entry. This must precede the allocations below, which are
  // sized by veclen.
  state->statvec.veclen = state->statvec.nvec + 2;

  qrn_sampstats &s = state->statvec.samp;
  s.axis_lo = qrn_doubles(state, state->statvec.veclen);
  s.axis_hi = qrn_doubles(state, state->statvec.veclen);
  for (qrn_sampblock &b : s.sample) sample_arrays(state, b);
  s.axis_lo1 = qrn_doubles(state, state->statvec.veclen);
  s.axis_hi1 = qrn_doubles(state, state->statvec.veclen);
  state->group.assess_drop = qrn_ints(state, state->balance.ncontdisp);
  state->group.stat_excl = qrn_ints(state, state->statvec.veclen);
  state->group.num_missing = qrn_ints(state, state->model.nnum);
  if (state->stratify.nstrata != 0) strata_arrays(state);
}
