// Option processing of the plot requests of ASSESS: whether graphics output is on, which
// plots are made, and the panels of each (PS, LPS, covariates), with the cloud plot's random
// state.
#include <cstring>

#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "frame/optsteps.h"
#include "host/missing.h"
#include "numeric/random.h"
#include "state/optsupport.h"
#include "statement_names.h"

namespace {

// Ties one plot's option flags and variable slot to the addresses of its fields in the state, so
// that choose_panels can serve the box, CDF and cloud plots alike. It owns nothing; vars points to
// the state's array pointer, whose entries follow the order of contdisplist.
struct PlotPanels {
  int32_t psflag, lpsflag, slot;
  const char *name;  // the plot's name in messages
  int32_t *request, *ps, *lps, **vars;
};

// Item i of a plot's DISPLAY= list names a variable that the plot cannot show.
void not_displayed(qrn_state *state, int32_t number, const char *plot, int32_t slot, int32_t i) {
  const int32_t varnum = qrn_vars(state->run.mainnode, slot)[i];
  int32_t length = 0;
  const char *name = qrn_varname(state, varnum, &length);
  const qrn_place at(state->run.mainnode, slot, i);
  qvmsg(kCat, number, length, name, static_cast<int32_t>(std::strlen(plot)), plot, length, name);
  qrn_warned(state);
}

// Runs after requests has decided which plots are wanted, and can withdraw a plot by clearing its
// request when no panel is left. The mark array is expected to start at zero.
void choose_panels(qrn_state *state, const PlotPanels &p) {
  if (!*p.request) return;
  const qvstmt *main = state->run.mainnode;
  const int32_t plotlen = static_cast<int32_t>(std::strlen(p.name));
  *p.ps = *p.lps = 0;
  if (qrn_flag(main, p.psflag)) {
    // psshown can be negative or 0 for "not shown", and its value is copied rather than a plain 1,
    // so different positive settings reach the plot.
    if (state->balance.psshown < 1) {
      const qrn_flagplace at(main, p.psflag);
      qvmsg(kCat, msg_panel_not_displayed, 2, "PS", plotlen, p.name, 2, "PS");
      qrn_warned(state);
    } else {
      *p.ps = state->balance.psshown;
    }
  }
  if (qrn_flag(main, p.lpsflag)) {
    if (!state->balance.lpsshown) {
      const qrn_flagplace at(main, p.lpsflag);
      qvmsg(kCat, msg_panel_not_displayed, 3, "LPS", plotlen, p.name, 3, "LPS");
      qrn_warned(state);
    } else {
      *p.lps = state->balance.lpsshown;
    }
  }
  const int32_t n = qrn_count(main, p.slot);
  const int32_t *vars = qrn_vars(main, p.slot);
  int32_t marks = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t at = qrn_find(state->balance.contdisplist, state->balance.ncontdisp, vars[i]);
    if (at >= 0) {
      // Only newly marked variables are counted, so a variable listed twice adds one to marks.
      if (!(*p.vars)[at]) ++marks;
      (*p.vars)[at] = 1;
    } else if (qrn_find(state->balance.clsdisplist, state->balance.nclsdisp, vars[i]) >= 0) {
      not_displayed(state, msg_panel_of_class, p.name, p.slot, i);
    } else {
      not_displayed(state, msg_panel_not_displayed, p.name, p.slot, i);
    }
  }
  // The default of all panels applies only when no variable was listed. A list holding nothing but
  // unusable names has n > 0, so the plot is dropped below; a refused PS or LPS panel without a
  // list still falls back to the default.
  if (n == 0 && *p.ps == 0 && *p.lps == 0) {
    *p.ps = state->balance.psshown > 0 ? state->balance.psshown : 0;
    *p.lps = state->balance.lpsshown;
    for (int32_t i = 0; i < state->balance.ncontdisp; ++i) (*p.vars)[i] = 1;
    marks = state->balance.ncontdisp;
  }
  if (*p.ps == 0 && *p.lps == 0 && marks == 0) *p.request = 0;
}

// The counterpart of choose_panels for classification variables: there are no score panels, and a
// continuous variable gets its own message. barvars follows the order of clsdisplist.
void bar_panels(qrn_state *state) {
  if (!state->graphs.plotbar) return;
  const qvstmt *main = state->run.mainnode;
  state->graphs.barfreq = qrn_flag(main, qrn_flag_barfreq) ? 1 : 0;
  const int32_t n = qrn_count(main, qrn_slot_barvars);
  const int32_t *vars = qrn_vars(main, qrn_slot_barvars);
  int32_t marks = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t at = qrn_find(state->balance.clsdisplist, state->balance.nclsdisp, vars[i]);
    if (at >= 0) {
      if (!state->graphs.barvars[at]) ++marks;
      state->graphs.barvars[at] = 1;
    } else if (qrn_find(state->balance.contdisplist, state->balance.ncontdisp, vars[i]) >= 0) {
      int32_t length = 0;
      const char *name = qrn_varname(state, vars[i], &length);
      const qrn_place at(main, qrn_slot_barvars, i);
      qvmsg(kCat, msg_bar_of_continuous, length, name, length, name);
      qrn_warned(state);
    } else {
      not_displayed(state, msg_panel_not_displayed, "BARCHART", qrn_slot_barvars, i);
    }
  }
  // An empty list means every displayed classification variable; if there is none, marks stays 0
  // and the plot is withdrawn.
  if (n == 0) {
    for (int32_t i = 0; i < state->balance.nclsdisp; ++i) state->graphs.barvars[i] = 1;
    marks = state->balance.nclsdisp;
  }
  if (marks == 0) state->graphs.plotbar = 0;
}

void requests(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  // Set before the early return, so the orientation also holds for the standardized difference
  // plot made by default.
  state->graphs.orient = qrn_flag(main, qrn_flag_vertical) ? 2 : 1;
  if (!qrn_flag(main, qrn_flag_plots)) {
    state->graphs.plotstddiff = 1;
    return;
  }
  // ONLY removes just the default plot. The later tests only switch plots on, so ONLY together
  // with an explicit standardized difference request still makes it.
  state->graphs.plotstddiff = qrn_flag(main, qrn_flag_only) ? 0 : 1;
  // The weight cloud needs a weight of the whole sample: no strata, no matching.
  int32_t refusal = 0;
  if (state->match.matchgiven || state->stratify.nstrata != 0) refusal = msg_option_with_match_or_strata;
  // The second test overrides the first, so with matching and no weight the message says that a
  // weight is needed.
  if (state->weights.wgtcode == qrn_wgt_none) refusal = msg_option_needs_weight;
  if (qrn_flag(main, qrn_flag_plots_all)) {
    state->graphs.plotcloud = state->graphs.plotcdf = state->graphs.plotbox = state->graphs.plotbar =
        state->graphs.plotstddiff = 1;
    // Asking for all plots leaves out a weight cloud that cannot be made without comment; only the
    // explicit request further down gives a warning.
    state->graphs.plotwgtcloud = refusal == 0 ? 1 : 0;
  }
  if (qrn_flag(main, qrn_flag_bar)) state->graphs.plotbar = 1;
  if (qrn_flag(main, qrn_flag_box)) state->graphs.plotbox = 1;
  if (qrn_flag(main, qrn_flag_stddiff)) state->graphs.plotstddiff = 1;
  if (qrn_flag(main, qrn_flag_cdf)) state->graphs.plotcdf = 1;
  if (qrn_flag(main, qrn_flag_cloud)) state->graphs.plotcloud = 1;
  if (qrn_flag(main, qrn_flag_wgtcloud)) {
    if (refusal == 0) {
      state->graphs.plotwgtcloud = 1;
    } else {
      const qrn_flagplace at(main, qrn_flag_wgtcloud);
      qvmsg(kCat, refusal, 14, "PLOTS=WGTCLOUD");
      qrn_warned(state);
      state->graphs.plotwgtcloud = 0;
    }
  }
  if (state->graphs.plotwgtcloud && qrn_slot(main, qrn_slot_wgtcloudref) != nullptr) {
    state->graphs.wgtcloudref = qrn_number(main, qrn_slot_wgtcloudref);
  }
  state->graphs.nodetails = qrn_flag(main, qrn_flag_nodetails) ? 1 : 0;
  if (qrn_slot(main, qrn_slot_stddiffref) != nullptr) state->graphs.stddiffref = qrn_number(main, qrn_slot_stddiffref);
}

}  // namespace

// Needs the output manager from qrn_opt_outmgr as well as the matching, strata and weight
// settings. The reference defaults are stored before the first return, so they are set even when
// ASSESS is not given.
extern "C" void qrn_opt_plots(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  state->graphs.wgtcloudref = standard_missing();
  state->graphs.stddiffref = 0.25;
  if (!qrn_flag(main, qrn_flag_assess)) return;

  qvitem query;
  // The zeroed flag also serves as the answer when there is no output manager: the query is
  // skipped and graphics count as off.
  std::memset(&query, 0, sizeof query);
  query.attr = qvattr_query1334;
  query.kind = qvkind_flag;
  if (state->output.outmgr != nullptr) {
    const uint32_t st = objslot(state->output.outmgr, qvclass_get, 1, &query);
    if (qvst_failed(st)) chkobjrc(st);
  }
  state->graphs.graphics = query.value.f.flag != 0 ? 1 : 0;

  if (!state->graphs.graphics) {
    if (qrn_flag(main, qrn_flag_plots)) {
      const qrn_flagplace at(main, qrn_flag_plots);
      qvmsg(qvcat_statements, qvmsg_plots_without_graphics);
      qrn_warned(state);
    }
    return;
  }
  if (qrn_flag(main, qrn_flag_plots_none)) {
    // No plots wins over the other requests. The message comes once however many of them conflict,
    // and the return precedes requests, so even the default plot is not made.
    const int32_t others[] = {qrn_flag_box, qrn_flag_bar,   qrn_flag_stddiff,
                              qrn_flag_cdf, qrn_flag_cloud, qrn_flag_plots_all};
    for (int32_t f : others) {
      if (qrn_flag(main, f)) {
        qvmsg(qvcat_statements, qvmsg_plots_none_with_others);
        break;
      }
    }
    return;
  }
  requests(state);
  choose_panels(state, {qrn_flag_box_ps, qrn_flag_box_lps, qrn_slot_boxvars, "BOXPLOT", &state->graphs.plotbox,
                        &state->graphs.boxps, &state->graphs.boxlps, &state->graphs.boxvars});
  choose_panels(state, {qrn_flag_cdf_ps, qrn_flag_cdf_lps, qrn_slot_cdfvars, "CDFPLOT", &state->graphs.plotcdf,
                        &state->graphs.cdfps, &state->graphs.cdflps, &state->graphs.cdfvars});
  if (state->graphs.plotcloud) {
    // A fixed start of 1 makes the scatter of the cloud repeatable from run to run. cloudseed is
    // copied after zseed so that it keeps the starting value while cloudstate can move on.
    state->graphs.cloudstate = 1;
    zseed(&state->graphs.cloudstate, zseed_publish);
    state->graphs.cloudseed = state->graphs.cloudstate;
  }
  choose_panels(state,
                {qrn_flag_cloud_ps, qrn_flag_cloud_lps, qrn_slot_cloudvars, "CLOUDPLOT", &state->graphs.plotcloud,
                 &state->graphs.cloudps, &state->graphs.cloudlps, &state->graphs.cloudvars});
  bar_panels(state);
}
