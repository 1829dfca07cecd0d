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
  // The pointers lead into the balance state, so what one copy of the struct adds or drops shows
  // in the next list made.
  int32_t *vars;
  int32_t *index;
  int32_t *count;
  int32_t capacity;

  void add(int32_t varnum, int32_t position) {
    // A variable already listed, or one past the capacity, is left out without a message, so
    // ALLCOV and the listed variables may name the same one.
    if (qrn_find(vars, *count, varnum) >= 0 || *count >= capacity) return;
    vars[*count] = varnum;
    index[*count] = position;
    ++*count;
  }
  // Drops the treatment variable; the others keep their order.
  void drop(int32_t varnum) {
    // Compacts both arrays in place: kept never passes i, so no entry is overwritten before it is
    // read. Dropping 7 from 3 7 9 leaves 3 9.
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

// The factor 2 must match the sizes qrn_opt_display_alloc asks for, which reads the same counts; a
// count that grew in between would let add write past the arrays.
DisplayList class_list(qrn_state *state) {
  return {state->balance.clsdisplist, state->balance.clsdispindex, &state->balance.nclsdisp, 2 * state->input.ncls};
}
DisplayList continuous_list(qrn_state *state) {
  return {state->balance.contdisplist, state->balance.contdispindex, &state->balance.ncontdisp, 2 * state->model.nnum};
}

// A display candidate named PS or LPS is skipped with a warning at item i of its list slot.
bool score_named(qrn_state *state, int32_t varnum, int32_t number, bool twice, int32_t slot, int32_t i) {
  // True tells the caller to skip the variable. With twice set the name goes to the message two
  // times, so number and twice must agree with the message text.
  int32_t length = 0;
  const char *name = qrn_varname(state, varnum, &length);
  bool lps = false;
  if (!qrn_is_scorename(name, length, &lps)) return false;
  const qrn_place at(state->run.mainnode, slot, i);
  if (twice) {
    qvmsg(kCat, number, length, name, length, name);
  } else {
    qvmsg(kCat, number, length, name);
  }
  qrn_warned(state);
  return true;
}

// Reads the CLASS and continuous variables of the design record, so qrn_opt_design must have
// filled it. The position stored is the one in the analysis list, not the design's index i.
void all_covariates(qrn_state *state) {
  DisplayList cls = class_list(state), cont = continuous_list(state);
  const zdesinfo &d = state->model.desinfo;
  for (int32_t i = 0; i < d.nclass; ++i) {
    if (d.classes[i].desc == nullptr) continue;
    const int32_t v = d.classes[i].desc->varnum;
    if (score_named(state, v, msg_model_variable_is_score_name, false, qrn_slot_class, i)) continue;
    const int32_t at = qrn_find(state->input.clslist, state->input.ncls, v);
    if (at >= 0) cls.add(v, at);
  }
  for (int32_t i = 0; i < d.nvars; ++i) {
    if (d.vars[i].desc == nullptr) continue;
    const int32_t v = d.vars[i].desc->varnum;
    if (score_named(state, v, msg_model_variable_is_score_name, false, qrn_slot_continuous, i)) continue;
    const int32_t at = qrn_find(state->model.numlist, state->model.nnum, v);
    if (at >= 0) cont.add(v, at);
  }
}

void assess_variables(qrn_state *state) {
  DisplayList cls = class_list(state), cont = continuous_list(state);
  // 0 stands for no treatment; variable numbers start at 1, so drop then removes nothing.
  const int32_t treatment = state->input.treatlist != nullptr ? state->input.treatlist[0] : 0;
  const int32_t n = qrn_count(state->run.mainnode, qrn_slot_assessvar);
  const int32_t *vars = qrn_vars(state->run.mainnode, qrn_slot_assessvar);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = vars[i];
    if (score_named(state, v, msg_assess_variable_is_score_name, true, qrn_slot_assessvar, i)) continue;
    const int32_t clsat = qrn_find(state->input.clslist, state->input.ncls, v);
    if (clsat >= 0) {
      if (v == treatment) {
        const qrn_place at(state->run.mainnode, qrn_slot_assessvar, i);
        qvmsg(kCat, msg_treatment_not_displayed, static_cast<int32_t>(state->input.treatnamelen),
              state->input.treatname);
        qrn_warned(state);
      } else {
        cls.add(v, clsat);
      }
      // A CLASS variable does not go on to the numeric list, even when its values are numbers.
      continue;
    }
    const int32_t numat = qrn_find(state->model.numlist, state->model.nnum, v);
    if (numat >= 0) cont.add(v, numat);
  }
  // all_covariates does not leave out the treatment, so it is dropped here, after both sources
  // have filled the lists.
  cls.drop(treatment);
  cont.drop(treatment);
}

// The variable column's width: the longest row label, a name cut to 20 characters or a CLASS
// covariate's name = level.
int32_t longest_label(qrn_state *state) {
  int32_t width = 0;
  for (int32_t i = 0; i < state->balance.nclsdisp; ++i)
    width = zmax(width, qrn_class_label_width(&state->input, &state->balance, i));
  for (int32_t i = 0; i < state->balance.ncontdisp; ++i) {
    int32_t length = 0;
    qrn_varname(state, state->balance.contdisplist[i], &length);
    width = zmax(width, length < qrn_row_name_max ? length : qrn_row_name_max);
  }
  if (state->balance.psshown > 0) width = zmax(width, qrn_msglen(kCat, txt_ps_row));
  if (state->balance.lpsshown) width = zmax(width, qrn_msglen(kCat, txt_lps_row));
  return width;
}

}  // namespace

extern "C" {

// Must run after the CLASS list and the numeric list have their final counts and before
// qrn_opt_assess, which fills these arrays.
void qrn_opt_display_alloc(qrn_state *state) {
  state->balance.clsdisplist = qrn_ints(state, 2 * state->input.ncls);
  state->balance.clsdispindex = qrn_ints(state, 2 * state->input.ncls);
  state->balance.contdisplist = qrn_ints(state, 2 * state->model.nnum);
  state->balance.contdispindex = qrn_ints(state, 2 * state->model.nnum);
}

void qrn_opt_assess(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  if (qrn_flag(main, qrn_flag_assess)) {
    state->balance.assess = 1;
    state->balance.stddiffreq = 1;
    state->balance.varinforeq = qrn_flag(main, qrn_flag_varinfo) ? 1 : 0;
    state->balance.stddevtreated = qrn_flag(main, qrn_flag_stddevtreated) ? 1 : 0;
    state->balance.allobsno = qrn_flag(main, qrn_flag_allobsno) ? 1 : 0;
    state->balance.stdbinvar = qrn_flag(main, qrn_flag_stdbinvarno) ? 0 : 1;
    state->balance.psshown = qrn_flag(main, qrn_flag_assess_ps) ? 1 : 0;
    state->balance.lpsshown = qrn_flag(main, qrn_flag_assess_lps) ? 1 : 0;
    if (qrn_flag(main, qrn_flag_allcov)) {
      // ALLCOV takes the covariates from the model, so without a PSMODEL statement it is refused
      // with a warning and the listed variables alone count.
      if (state->run.modelnode == nullptr) {
        const qrn_flagplace at(main, qrn_flag_allcov);
        qvmsg(kCat, msg_allcov_needs_psmodel);
        qrn_warned(state);
      } else {
        state->balance.allcov = 1;
      }
    }
    if (state->balance.allcov) all_covariates(state);
    // Runs with or without ALLCOV: it adds the listed variables behind the covariates and drops
    // the treatment.
    assess_variables(state);

    // Tested after the lists are filled and before rows and widths are worked out, since a PS row
    // shown by default adds to both.
    if (!state->balance.psshown && !state->balance.lpsshown && state->balance.nclsdisp == 0 &&
        state->balance.ncontdisp == 0) {
      state->balance.psshown = 1;  // the PS is displayed by default
    }
    state->balance.nclsshown = state->balance.nclsdisp;
    // CLASS covariates are not counted here: 3 continuous covariates with PS and without LPS give
    // 4 rows.
    state->balance.nrows =
        state->balance.ncontdisp + (state->balance.psshown > 0 ? 1 : 0) + (state->balance.lpsshown ? 1 : 0);
    const int32_t ncls = state->balance.nclsdisp;
    state->balance.clslabels1 = static_cast<qrn_lblbuf *>(qrn_alloc(state, ncls, sizeof(qrn_lblbuf)));
    state->balance.clslabels2 = static_cast<qrn_lblbuf *>(qrn_alloc(state, ncls, sizeof(qrn_lblbuf)));
    state->balance.clslabels3 = static_cast<qrn_lblbuf *>(qrn_alloc(state, ncls, sizeof(qrn_lblbuf)));
    state->balance.namewidth = longest_label(state);
    state->graphs.boxvars = qrn_ints(state, state->balance.ncontdisp);
    state->graphs.cdfvars = qrn_ints(state, state->balance.ncontdisp);
    state->graphs.cloudvars = qrn_ints(state, state->balance.ncontdisp);
    state->graphs.barvars = qrn_ints(state, ncls);
  }
  // Every run: the PS is carried as a hidden row when it is not shown.
  if (state->balance.psshown == 0) {
    // -1 keeps the row in nrows while tests for psshown > 0 treat it as not shown. ASSESS with
    // CLASS covariates alone thus ends with nrows 1 and nonumrows 1.
    state->balance.psshown = -1;
    state->balance.nrows += 1;
  }
  state->balance.nonumrows =
      state->balance.psshown < 1 && !state->balance.lpsshown && state->balance.ncontdisp == 0 ? 1 : 0;
}

}  // extern "C"
