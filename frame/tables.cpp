// The table data objects of a run. Each column is bound to a fixed slot of the state (the row
// slots, the sample-name and variable-name texts, the stratum slot of the OUTPUT block, the
// top-list row and the ID blocks); that binding is the contract with the table writers, and the
// number slots are named once for both, a header per table (report/*_slots.h).
#include "frame/tables.h"

#include <cstring>

#include "base/items.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "report/psinfo_slots.h"
#include "report/stddiff_slots.h"
#include "report/stratainfo_slots.h"
#include "report/topobs_slots.h"
#include "report/varinfo_slots.h"

namespace {

// Sends a definition message; a refused one is reported and the definitions go on. Nothing is
// sent to an object whose create was refused.
void send(void *object, uint32_t selector, int32_t n, qvitem *items) {
  if (object == nullptr) return;
  const uint32_t st = objsend(object, nullptr, selector, n, items);
  if (qvst_failed(st)) chkobjrc(st);
}

// The third item carries the result: it starts null and the manager puts the new object's handle
// there. If it stays null, the table is null too, and send then drops every later column, dynamic
// variable and end message for it.
void *create(qrn_state *state, const char *name, int32_t label) {
  qvitem items[6] = {text_item(qvattr_system, "vyx"),     text_item(qvattr_objkind, "data"),
                     handle_item(qvattr_result, nullptr), int_item(qvattr_seq, -1),
                     string_item(qvattr_name, name),      item(qvattr_label, qvkind_string)};
  // The label comes from the host's label catalogue as a string handle, so its item is built with
  // only a kind and the handle is filled in before the send.
  items[5].value.handle = qvstrmsg(qvcat_labels, label);
  send(state->output.outmgr, qvsel_create, 6, items);
  return items[2].value.handle;
}

// Binds the address of the slot, not the number it holds now, so the slot must stay in place for
// as long as rows are written through this table.
void num(void *table, const char *name, double *slot) {
  qvitem items[3] = {int_item(qvattr_coltype, qvcoltype_num), string_item(qvattr_name, name), bind_item(slot)};
  send(table, qvsel_column, 3, items);
}

// Like num, but asks for width 8 with 3 decimals, which leaves 8 - 3 - 1 = 4 characters ahead of
// the decimal point.
void num_formatted(void *table, const char *name, double *slot) {
  qvitem items[5] = {int_item(qvattr_coltype, qvcoltype_num), string_item(qvattr_name, name), bind_item(slot),
                     int_item(qvattr_fmtwidth, 8), int_item(qvattr_fmtdec, 3)};
  send(table, qvsel_column, 5, items);
}

// The width goes out as the column length, so it must agree with the space the writer fills at the
// slot; callers take it from the state, not from the text.
void text(void *table, const char *name, char *slot, int32_t width) {
  qvitem items[4] = {int_item(qvattr_coltype, qvcoltype_char), string_item(qvattr_name, name), bind_item(slot),
                     int_item(qvattr_length, width)};
  send(table, qvsel_column, 4, items);
}

// Carries no items. Each table function sends it last, after all its columns and dynamic
// variables.
void end(void *table) { send(table, qvsel_enddefs, 0, nullptr); }

// Each name item is followed directly by its value item. The values passed here are themselves
// column names.
void dynvars(void *table, const char *name1, const char *value1, const char *name2, const char *value2) {
  qvitem items[4] = {string_item(qvattr_dynname, name1), string_item(qvattr_value, value1),
                     string_item(qvattr_dynname, name2), string_item(qvattr_value, value2)};
  send(table, qvsel_dynvar, 4, items);
}

void flag_dynvars(void *table, int32_t allobs, int32_t allobscont) {
  qvitem items[4] = {string_item(qvattr_dynname, "_allObs"), flag_item(qvattr_value, allobs),
                     string_item(qvattr_dynname, "_allObsCont"), flag_item(qvattr_value, allobscont)};
  send(table, qvsel_dynvar, 4, items);
}

// The footnote that names the standard deviation the differences are divided by: that of all
// observations or each row's own, pooled or of the treated units; and whether the CLASS
// covariates' differences are divided at all.
void stddev_note(qrn_state *state, void *table) {
  // Two independent options pick one of four texts: with allobsno 0 and stddevtreated 1 the
  // divisor is txt_sd_treated_all, with both 0 it is txt_sd_pooled_all.
  const qrn_balance &b = state->balance;
  const int32_t divisor = b.allobsno ? (b.stddevtreated ? txt_sd_treated_own : txt_sd_pooled_own)
                                     : (b.stddevtreated ? txt_sd_treated_all : txt_sd_pooled_all);
  // True only when there are CLASS covariates on display and stdbinvar is off; the note then uses
  // the wording for continuous variables.
  const bool classes_raw = !b.stdbinvar && b.nclsdisp > 0;
  char sd[256], note[512];
  // The divisor text is formatted first because it is inserted into the note; it is passed on with
  // its length, as is the finished note.
  const int32_t sdlen = qvmsgfmt(sd, sizeof sd, kCat, divisor);
  const int32_t len =
      qvmsgfmt(note, sizeof note, kCat, classes_raw ? txt_stddev_note_continuous : txt_stddev_note, sdlen, sd);
  qvitem items[2] = {string_item(qvattr_dynname, "_StdDevNote"), string_item(qvattr_value, note, len)};
  send(table, qvsel_dynvar, 2, items);
}

// One ID column per ID variable, for the treated or the control list.
void id_columns(qrn_state *state, void *table, bool treated) {
  for (int32_t i = 0; i < state->input.nid; ++i) {
    char name[32];
    std::memset(name, ' ', sizeof name);
    const int32_t n = qvmsgfmt(name, sizeof name, kCat, treated ? txt_treated_id : txt_control_id,
                               static_cast<int32_t>(state->weights.idnames[i].len), state->weights.idnames[i].name);
    void *column = qvstr(name, n);
    // Ten is the exact maximum: a numeric ID uses 4 common items, 4 for binding and format and 2
    // for the dynamic variable. A character ID uses 4 + 2 + 2 = 8. Enlarge the array before adding
    // an item to the numeric branch.
    qvitem items[10];
    int32_t k = 0;
    const bool numeric = state->weights.idtypes[i] == 1;
    items[k++] = int_item(qvattr_coltype, numeric ? qvcoltype_num : qvcoltype_char);
    // Name and label share the one string handle, so the heading is the same text as the column
    // name.
    items[k] = item(qvattr_name, qvkind_string);
    items[k++].value.handle = column;
    items[k] = item(qvattr_label, qvkind_string);
    items[k++].value.handle = column;
    // The column name depends on the run's ID variable, so the column is tied by this item to a
    // fixed template column instead.
    items[k++] = string_item(qvattr_template, treated ? "TreatedID" : "ControlID");
    if (numeric) {
      // Numeric IDs have one element per variable, indexed by i. Character IDs lie in one text
      // block per group, each starting at idoffsets[i] and idwidths[i] long.
      items[k++] = bind_item((treated ? state->weights.idnum1 : state->weights.idnum2) + i);
      items[k++] = int_item(qvattr_fmtcode, 6);
      items[k++] = int_item(qvattr_fmtwidth, 12);
      items[k++] = int_item(qvattr_fmtdec, 5);
    } else {
      items[k++] = bind_item((treated ? state->weights.idtext1 : state->weights.idtext2) + state->weights.idoffsets[i]);
      items[k++] = int_item(qvattr_length, state->weights.idwidths[i]);
    }
    // The dynamic variable gets the bare name of the ID variable, while the column name is that
    // name worked into a catalogue text.
    items[k++] = string_item(qvattr_dynname, treated ? "_idTreated" : "_idControl");
    items[k++] = string_item(qvattr_value, state->weights.idnames[i].name, state->weights.idnames[i].len);
    send(table, qvsel_column, k, items);
  }
}

// The columns VarInfo and StrataVarInfo share, from TreatedN to MeanDiff.
void varinfo_values(qrn_state *state, void *t) {
  double *r = state->output.rowslots;
  const bool weighted = state->weights.wgtcode != qrn_wgt_none;
  // A nonzero nonumrows drops the minimum and maximum columns of both groups. varinfo_dynvars
  // tests the same field, and the two must stay in step.
  const bool extremes = state->balance.nonumrows == 0;
  num(t, "TreatedN", &r[qrn_varinfo_trt_n]);
  if (weighted) num(t, "TreatedWeight", &r[qrn_varinfo_trt_weight]);
  num(t, "TreatedMean", &r[qrn_varinfo_trt_mean]);
  num(t, "TreatedStdDev", &r[qrn_varinfo_trt_sd]);
  if (extremes) {
    num(t, "TreatedMin", &r[qrn_varinfo_trt_min]);
    num(t, "TreatedMax", &r[qrn_varinfo_trt_max]);
  }
  num(t, "ControlN", &r[qrn_varinfo_ctl_n]);
  if (weighted) num(t, "ControlWeight", &r[qrn_varinfo_ctl_weight]);
  num(t, "ControlMean", &r[qrn_varinfo_ctl_mean]);
  num(t, "ControlStdDev", &r[qrn_varinfo_ctl_sd]);
  if (extremes) {
    num(t, "ControlMin", &r[qrn_varinfo_ctl_min]);
    num(t, "ControlMax", &r[qrn_varinfo_ctl_max]);
  }
  num(t, "MeanDiff", &r[qrn_varinfo_meandiff]);
}

// Names the last column of the treated and of the control group. Without the extremes that is the
// standard deviation; naming TreatedMax then would point at a column varinfo_values never defined.
void varinfo_dynvars(qrn_state *state, void *t) {
  if (state->balance.nonumrows) {
    dynvars(t, "_TreatedEnd", "TreatedStdDev", "_ControlEnd", "ControlStdDev");
  } else {
    dynvars(t, "_TreatedEnd", "TreatedMax", "_ControlEnd", "ControlMax");
  }
}

void psinfo(qrn_state *state) {
  void *t = state->output.tables.psinfo = create(state, "PSInfo", qvlabel_psinfo);
  // Every table that binds rowslots uses the same array under its own slot numbers, so a row has
  // to be filled and written for one table before another table's row is put there.
  double *r = state->output.rowslots;
  const bool weighted = state->weights.wgtcode != qrn_wgt_none;
  text(t, "Obs", state->output.charslots.row_sample, state->output.optwidth);
  num(t, "TreatedFreq", &r[qrn_psinfo_trt_freq]);
  if (weighted) num(t, "TreatedWeight", &r[qrn_psinfo_trt_weight]);
  num(t, "TreatedMean", &r[qrn_psinfo_trt_mean]);
  num(t, "TreatedStdDev", &r[qrn_psinfo_trt_sd]);
  num(t, "TreatedMin", &r[qrn_psinfo_trt_min]);
  num(t, "TreatedMax", &r[qrn_psinfo_trt_max]);
  num(t, "ControlFreq", &r[qrn_psinfo_ctl_freq]);
  if (weighted) num(t, "ControlWeight", &r[qrn_psinfo_ctl_weight]);
  num(t, "ControlMean", &r[qrn_psinfo_ctl_mean]);
  num(t, "ControlStdDev", &r[qrn_psinfo_ctl_sd]);
  num(t, "ControlMin", &r[qrn_psinfo_ctl_min]);
  num(t, "ControlMax", &r[qrn_psinfo_ctl_max]);
  num(t, "MeanDiff", &r[qrn_psinfo_meandiff]);
  end(t);
}

void stratainfo(qrn_state *state) {
  void *t = state->output.tables.stratainfo = create(state, "StrataInfo", qvlabel_stratainfo);
  double *r = state->output.rowslots;
  num(t, "StratumIndex", &r[qrn_stratainfo_index]);
  num_formatted(t, "LowerPS", &r[qrn_stratainfo_lower]);
  num_formatted(t, "UpperPS", &r[qrn_stratainfo_upper]);
  num(t, "TreatedFreq", &r[qrn_stratainfo_trt_freq]);
  num(t, "ControlFreq", &r[qrn_stratainfo_ctl_freq]);
  num(t, "TotalFreq", &r[qrn_stratainfo_all_freq]);
  num(t, "StratumWeight", &r[qrn_stratainfo_weight]);
  end(t);
}

void varinfo(qrn_state *state) {
  void *t = state->output.tables.varinfo = create(state, "VarInfo", qvlabel_varinfo);
  varinfo_dynvars(state, t);
  text(t, "Variable", state->output.charslots.row_var, state->balance.namewidth);
  text(t, "Obs", state->output.charslots.row_sample, state->output.optwidth);
  varinfo_values(state, t);
  end(t);
}

void stratavarinfo(qrn_state *state) {
  void *t = state->output.tables.stratavarinfo = create(state, "StrataVarInfo", qvlabel_stratavarinfo);
  varinfo_dynvars(state, t);
  text(t, "Variable", state->output.charslots.row_var, state->balance.namewidth);
  // The stratum number is not in rowslots here but in the OUTPUT block, so a writer of this table
  // must set val_stratum as well as the row slots.
  num(t, "StratumIndex", &state->output.outvars.val_stratum);
  varinfo_values(state, t);
  end(t);
}

void stddiff(qrn_state *state) {
  void *t = state->output.tables.stddiff = create(state, "StdDiff", qvlabel_stddiff);
  // At most one flag is set. With allobsno 0, stdbinvar 0 and nclsdisp 2 the flags are 0 and 1,
  // the case where stddev_note picks the continuous wording; with nclsdisp 0 they are 1 and 0.
  if (state->balance.allobsno) {
    flag_dynvars(t, 0, 0);
  } else if (state->balance.stdbinvar || state->balance.nclsdisp == 0) {
    flag_dynvars(t, 1, 0);
  } else {
    flag_dynvars(t, 0, 1);
  }
  stddev_note(state, t);
  double *r = state->output.rowslots;
  text(t, "Variable", state->output.charslots.row_var, state->balance.namewidth);
  text(t, "Obs", state->output.charslots.row_sample, state->output.optwidth);
  num(t, "MeanDiff", &r[qrn_stddiff_meandiff]);
  num(t, "StdDev", &r[qrn_stddiff_sd]);
  num(t, "StdDiff", &r[qrn_stddiff_stddiff]);
  num(t, "PctReduction", &r[qrn_stddiff_pct]);
  num(t, "VarianceRatio", &r[qrn_stddiff_ratio]);
  end(t);
}

void stratastddiff(qrn_state *state) {
  void *t = state->output.tables.stratastddiff = create(state, "StrataStdDiff", qvlabel_stratastddiff);
  stddev_note(state, t);
  double *r = state->output.rowslots;
  text(t, "Variable", state->output.charslots.row_var, state->balance.namewidth);
  num(t, "StratumIndex", &state->output.outvars.val_stratum);
  num(t, "MeanDiff", &r[qrn_stddiff_meandiff]);
  // Records in the state whether this table has a StdDev column, so it must change together with
  // the num call below.
  state->output.stratastddevcol = 0;
  if (state->balance.allobsno) {
    state->output.stratastddevcol = 1;
    // The column needs at least one kind of row with a divisor. If only CLASS covariates are shown
    // and stdbinvar is 0, none qualifies, so the flag returns to 0 and the column is left out.
    if (state->balance.lpsshown || (state->balance.nclsshown != 0 && state->balance.stdbinvar) ||
        state->balance.ncontdisp != 0 || state->balance.psshown > 0) {
      num(t, "StdDev", &r[qrn_stddiff_sd]);
    } else {
      state->output.stratastddevcol = 0;
    }
  }
  num(t, "StdDiff", &r[qrn_stddiff_stddiff]);
  num(t, "PctReduction", &r[qrn_stddiff_pct]);
  num(t, "VarianceRatio", &r[qrn_stddiff_ratio]);
  num(t, "StratumWeight", &r[qrn_stddiff_weight]);
  end(t);
}

void largestwgt(qrn_state *state) {
  void *t = state->output.tables.largestwgt = create(state, "LargestWgtObs", qvlabel_largestwgt);
  // Zero means no text: for a weight code other than ATT or ATE, _WgtType is not sent at all. The
  // stabilize option matters only for ATE.
  int32_t weightname = 0;
  if (state->weights.wgtcode == qrn_wgt_att) weightname = txt_att_weight;
  if (state->weights.wgtcode == qrn_wgt_ate)
    weightname = state->weights.stabilize ? txt_stabilized_ate_weight : txt_ate_weight;
  if (weightname != 0) {
    qvitem items[2] = {string_item(qvattr_dynname, "_WgtType"), item(qvattr_value, qvkind_string)};
    items[1].value.handle = qvstrmsg(kCat, weightname);
    send(t, qvsel_dynvar, 2, items);
  }
  double *top = state->output.toprow;
  // ATT weights conventionally give every treated unit the weight 1, so ranking them would show
  // nothing; the table then has only its control half.
  if (state->weights.wgtcode != qrn_wgt_att) {
    num(t, "TreatedObs", &top[qrn_topobs_trt_obs]);
    id_columns(state, t, true);
    num(t, "TreatedWgt", &top[qrn_topobs_trt_value]);
    num(t, "TreatedScaledWgt", &top[qrn_topobs_trt_scaled]);
  }
  num(t, "ControlObs", &top[qrn_topobs_ctl_obs]);
  id_columns(state, t, false);
  num(t, "ControlWgt", &top[qrn_topobs_ctl_value]);
  num(t, "ControlScaledWgt", &top[qrn_topobs_ctl_scaled]);
  end(t);
}

void matchmost(qrn_state *state) {
  void *t = state->output.tables.matchmost = create(state, "MatchMostObs", qvlabel_matchmost);
  // The slots bound to weights in LargestWgtObs feed the matched-unit columns here, so a top row
  // belongs to one table at a time.
  double *top = state->output.toprow;
  // The two halves are dropped independently: matching method qrn_method_replace removes the
  // treated columns, and the form qrn_opt_varratio removes the control columns.
  if (state->match.method != qrn_method_replace) {
    num(t, "TreatedObs", &top[qrn_topobs_trt_obs]);
    id_columns(state, t, true);
    num(t, "MatchedControl", &top[qrn_topobs_trt_value]);
  }
  if (state->match.optform != qrn_opt_varratio) {
    num(t, "ControlObs", &top[qrn_topobs_ctl_obs]);
    id_columns(state, t, false);
    num(t, "MatchedTreated", &top[qrn_topobs_ctl_value]);
  }
  end(t);
}

}  // namespace

// Without an output manager nothing is defined. Handles of tables not asked for are left as they
// were. With strata, varinforeq and stddiffreq all set, six tables are created before the two top
// lists are considered.
extern "C" void qrn_define_tables(qrn_state *state) {
  if (state->output.outmgr == nullptr) return;
  psinfo(state);
  if (state->group.strata != 0) stratainfo(state);
  if (state->balance.varinforeq) {
    varinfo(state);
    if (state->group.strata != 0) stratavarinfo(state);
  }
  if (state->balance.stddiffreq) {
    stddiff(state);
    if (state->group.strata != 0) stratastddiff(state);
  }
  if (state->weights.nlargest != 0) largestwgt(state);
  if (state->weights.nmatchmost != 0) matchmost(state);
}
