// Option processing of ASSESS: the table requests and standard-deviation options, the CLASS
// and continuous covariates displayed and their order, and whether PS and LPS are shown.
#include <cstring>

#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "frame/optsteps.h"
#include "report/classlabel.h"
#include "state/optsupport.h"
#include "statement_names.h"

namespace {

// A display list: variable numbers and their positions in the CLASS or numeric analysis
// list. A variable enters once; the list has room for two entries per variable of its kind.
struct DisplayList {
  int32_t *vars;
  int32_t *index;
  int32_t *count;
  int32_t capacity;

  void add(int32_t varnum, int32_t position) {
    if (qrn_find(vars, *count, varnum) >= 0 || *count >= capacity) return;
    vars[*count] = varnum;
    index[*count] = position;
    ++*count;
  }
  // Drops the treatment variable; the others keep their order.
  void drop(int32_t varnum) {
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i) {
      if (vars[i] == varnum) continue;
      vars[kept] = vars[i];
      index[kept] = index[i];
      ++kept;
    }
    *count = kept;
  }
};

DisplayList class_list(qrn_state *state) {
  return {state->clsdisplist, state->clsdispindex, &state->nclsdisp, 2 * state->ncls};
}
DisplayList continuous_list(qrn_state *state) {
  return {state->contdisplist, state->contdispindex, &state->ncontdisp, 2 * state->nnum};
}

// A display candidate named PS or LPS is skipped with a warning at item i of its list slot.
bool score_named(qrn_state *state, int32_t varnum, int32_t number, bool twice, int32_t slot, int32_t i) {
  int32_t length = 0;
  const char *name = qrn_varname(state, varnum, &length);
  bool lps = false;
  if (!qrn_is_scorename(name, length, &lps)) return false;
  const qrn_place at(state->mainnode, slot, i);
  if (twice) {
    qvmsg(kCat, number, length, name, length, name);
  } else {
    qvmsg(kCat, number, length, name);
  }
  qrn_warned(state);
  return true;
}

void all_covariates(qrn_state *state) {
  DisplayList cls = class_list(state), cont = continuous_list(state);
  const zdesinfo &d = state->desinfo;
  for (int32_t i = 0; i < d.nclass; ++i) {
    if (d.classes[i].desc == nullptr) continue;
    const int32_t v = d.classes[i].desc->varnum;
    if (score_named(state, v, msg_model_variable_is_score_name, false, qrn_slot_class, i)) continue;
    const int32_t at = qrn_find(state->clslist, state->ncls, v);
    if (at >= 0) cls.add(v, at);
  }
  for (int32_t i = 0; i < d.nvars; ++i) {
    if (d.vars[i].desc == nullptr) continue;
    const int32_t v = d.vars[i].desc->varnum;
    if (score_named(state, v, msg_model_variable_is_score_name, false, qrn_slot_continuous, i)) continue;
    const int32_t at = qrn_find(state->numlist, state->nnum, v);
    if (at >= 0) cont.add(v, at);
  }
}

void assess_variables(qrn_state *state) {
  DisplayList cls = class_list(state), cont = continuous_list(state);
  const int32_t treatment = state->treatlist != nullptr ? state->treatlist[0] : 0;
  const int32_t n = qrn_count(state->mainnode, qrn_slot_assessvar);
  const int32_t *vars = qrn_vars(state->mainnode, qrn_slot_assessvar);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = vars[i];
    if (score_named(state, v, msg_assess_variable_is_score_name, true, qrn_slot_assessvar, i)) continue;
    const int32_t clsat = qrn_find(state->clslist, state->ncls, v);
    if (clsat >= 0) {
      if (v == treatment) {
        const qrn_place at(state->mainnode, qrn_slot_assessvar, i);
        qvmsg(kCat, msg_treatment_not_displayed, static_cast<int32_t>(state->treatnamelen), state->treatname);
        qrn_warned(state);
      } else {
        cls.add(v, clsat);
      }
      continue;
    }
    const int32_t numat = qrn_find(state->numlist, state->nnum, v);
    if (numat >= 0) cont.add(v, numat);
  }
  cls.drop(treatment);
  cont.drop(treatment);
}

// The variable column's width: the longest row label, a name cut to 20 characters or a CLASS
// covariate's name = level.
int32_t longest_label(qrn_state *state) {
  int32_t width = 0;
  for (int32_t i = 0; i < state->nclsdisp; ++i) width = zmax(width, qrn_class_label_width(state, i));
  for (int32_t i = 0; i < state->ncontdisp; ++i) {
    int32_t length = 0;
    qrn_varname(state, state->contdisplist[i], &length);
    width = zmax(width, length < qrn_row_name_max ? length : qrn_row_name_max);
  }
  if (state->psshown > 0) width = zmax(width, qrn_msglen(kCat, 82));
  if (state->lpsshown) width = zmax(width, qrn_msglen(kCat, 83));
  return width;
}

}  // namespace

extern "C" {

void qrn_opt_display_alloc(qrn_state *state) {
  state->clsdisplist = qrn_ints(state, 2 * state->ncls);
  state->clsdispindex = qrn_ints(state, 2 * state->ncls);
  state->contdisplist = qrn_ints(state, 2 * state->nnum);
  state->contdispindex = qrn_ints(state, 2 * state->nnum);
}

void qrn_opt_assess(qrn_state *state) {
  const qvstmt *main = state->mainnode;
  if (qrn_flag(main, qrn_flag_assess)) {
    state->assess = 1;
    state->stddiffreq = 1;
    state->varinforeq = qrn_flag(main, qrn_flag_varinfo) ? 1 : 0;
    state->stddevtreated = qrn_flag(main, qrn_flag_stddevtreated) ? 1 : 0;
    state->allobsno = qrn_flag(main, qrn_flag_allobsno) ? 1 : 0;
    state->stdbinvar = qrn_flag(main, qrn_flag_stdbinvarno) ? 0 : 1;
    state->psshown = qrn_flag(main, qrn_flag_assess_ps) ? 1 : 0;
    state->lpsshown = qrn_flag(main, qrn_flag_assess_lps) ? 1 : 0;
    if (qrn_flag(main, qrn_flag_allcov)) {
      if (state->modelnode == nullptr) {
        const qrn_flagplace at(main, qrn_flag_allcov);
        qvmsg(kCat, msg_allcov_needs_psmodel);
        qrn_warned(state);
      } else {
        state->allcov = 1;
      }
    }
    if (state->allcov) all_covariates(state);
    assess_variables(state);

    if (!state->psshown && !state->lpsshown && state->nclsdisp == 0 && state->ncontdisp == 0) {
      state->psshown = 1;  // the PS is displayed by default
    }
    state->nclsshown = state->nclsdisp;
    state->nrows = state->ncontdisp + (state->psshown > 0 ? 1 : 0) + (state->lpsshown ? 1 : 0);
    const int32_t ncls = state->nclsdisp;
    state->clslabels1 = static_cast<qrn_lblbuf *>(qrn_alloc(state, ncls, sizeof(qrn_lblbuf)));
    state->clslabels2 = static_cast<qrn_lblbuf *>(qrn_alloc(state, ncls, sizeof(qrn_lblbuf)));
    state->clslabels3 = static_cast<qrn_lblbuf *>(qrn_alloc(state, ncls, sizeof(qrn_lblbuf)));
    state->namewidth = longest_label(state);
    state->boxvars = qrn_ints(state, state->ncontdisp);
    state->cdfvars = qrn_ints(state, state->ncontdisp);
    state->cloudvars = qrn_ints(state, state->ncontdisp);
    state->barvars = qrn_ints(state, ncls);
  }
  // Every run: the PS is carried as a hidden row when it is not shown.
  if (state->psshown == 0) {
    state->psshown = -1;
    state->nrows += 1;
  }
  state->nonumrows = state->psshown < 1 && !state->lpsshown && state->ncontdisp == 0 ? 1 : 0;
}

}  // extern "C"
