// The table data objects of a run. Each column is bound to a fixed slot of the state (the row
// slots, the sample-name and variable-name texts, the stratum slot of the OUTPUT block, the
// top-list row and the ID blocks); that binding is the contract with the table writers.
#include "frame/tables.h"

#include <cstring>

#include "base/items.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"

namespace {

// Sends a definition message; a refused one is reported and the definitions go on. Nothing is
// sent to an object whose create was refused.
void send(void *object, uint32_t selector, int32_t n, qvitem *items) {
  if (object == nullptr) return;
  const uint32_t st = objsend(object, nullptr, selector, n, items);
  if (qvst_failed(st)) chkobjrc(st);
}

void *create(qrn_state *state, const char *name, int32_t label) {
  qvitem items[6] = {text_item(qvattr_system, "vyx"),     text_item(qvattr_objkind, "data"),
                     handle_item(qvattr_result, nullptr), int_item(qvattr_seq, -1),
                     string_item(qvattr_name, name),      item(qvattr_label, qvkind_string)};
  items[5].value.handle = qvstrmsg(0, label);
  send(state->output.outmgr, qvsel_create, 6, items);
  return items[2].value.handle;
}

void num(void *table, const char *name, double *slot) {
  qvitem items[3] = {int_item(qvattr_coltype, qvcoltype_num), string_item(qvattr_name, name), bind_item(slot)};
  send(table, qvsel_column, 3, items);
}

void num_formatted(void *table, const char *name, double *slot) {
  qvitem items[5] = {int_item(qvattr_coltype, qvcoltype_num), string_item(qvattr_name, name), bind_item(slot),
                     int_item(qvattr_fmtwidth, 8), int_item(qvattr_fmtdec, 3)};
  send(table, qvsel_column, 5, items);
}

void text(void *table, const char *name, char *slot, int32_t width) {
  qvitem items[4] = {int_item(qvattr_coltype, qvcoltype_char), string_item(qvattr_name, name), bind_item(slot),
                     int_item(qvattr_length, width)};
  send(table, qvsel_column, 4, items);
}

void end(void *table) { send(table, qvsel_enddefs, 0, nullptr); }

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
  const qrn_balance &b = state->balance;
  const int32_t divisor = b.allobsno ? (b.stddevtreated ? 335 : 334) : (b.stddevtreated ? 333 : 332);
  const bool classes_raw = !b.stdbinvar && b.nclsdisp > 0;
  char sd[256], note[512];
  const int32_t sdlen = qvmsgfmt(sd, sizeof sd, kCat, divisor);
  const int32_t len = qvmsgfmt(note, sizeof note, kCat, classes_raw ? 331 : 330, sdlen, sd);
  qvitem items[2] = {string_item(qvattr_dynname, "_StdDevNote"), string_item(qvattr_value, note, len)};
  send(table, qvsel_dynvar, 2, items);
}

// One ID column per ID variable, for the treated or the control list.
void id_columns(qrn_state *state, void *table, bool treated) {
  for (int32_t i = 0; i < state->input.nid; ++i) {
    char name[32];
    std::memset(name, ' ', sizeof name);
    const int32_t n = qvmsgfmt(name, sizeof name, kCat, treated ? 75 : 76,
                               static_cast<int32_t>(state->weights.idnames[i].len), state->weights.idnames[i].name);
    void *column = qvstr(name, n);
    qvitem items[10];
    int32_t k = 0;
    const bool numeric = state->weights.idtypes[i] == 1;
    items[k++] = int_item(qvattr_coltype, numeric ? qvcoltype_num : qvcoltype_char);
    items[k] = item(qvattr_name, qvkind_string);
    items[k++].value.handle = column;
    items[k] = item(qvattr_label, qvkind_string);
    items[k++].value.handle = column;
    items[k++] = string_item(qvattr_template, treated ? "TreatedID" : "ControlID");
    if (numeric) {
      items[k++] = bind_item((treated ? state->weights.idnum1 : state->weights.idnum2) + i);
      items[k++] = int_item(qvattr_fmtcode, 6);
      items[k++] = int_item(qvattr_fmtwidth, 12);
      items[k++] = int_item(qvattr_fmtdec, 5);
    } else {
      items[k++] = bind_item((treated ? state->weights.idtext1 : state->weights.idtext2) + state->weights.idoffsets[i]);
      items[k++] = int_item(qvattr_length, state->weights.idwidths[i]);
    }
    items[k++] = string_item(qvattr_dynname, treated ? "_idTreated" : "_idControl");
    items[k++] = string_item(qvattr_value, state->weights.idnames[i].name, state->weights.idnames[i].len);
    send(table, qvsel_column, k, items);
  }
}

// The columns VarInfo and StrataVarInfo share, from TreatedN to MeanDiff.
void varinfo_values(qrn_state *state, void *t) {
  double *r = state->output.rowslots;
  const bool weighted = state->weights.wgtcode != qrn_wgt_none;
  const bool extremes = state->balance.nonumrows == 0;
  num(t, "TreatedN", &r[0]);
  if (weighted) num(t, "TreatedWeight", &r[1]);
  num(t, "TreatedMean", &r[2]);
  num(t, "TreatedStdDev", &r[3]);
  if (extremes) {
    num(t, "TreatedMin", &r[4]);
    num(t, "TreatedMax", &r[5]);
  }
  num(t, "ControlN", &r[6]);
  if (weighted) num(t, "ControlWeight", &r[7]);
  num(t, "ControlMean", &r[8]);
  num(t, "ControlStdDev", &r[9]);
  if (extremes) {
    num(t, "ControlMin", &r[10]);
    num(t, "ControlMax", &r[11]);
  }
  num(t, "MeanDiff", &r[12]);
}

void varinfo_dynvars(qrn_state *state, void *t) {
  if (state->balance.nonumrows) {
    dynvars(t, "_TreatedEnd", "TreatedStdDev", "_ControlEnd", "ControlStdDev");
  } else {
    dynvars(t, "_TreatedEnd", "TreatedMax", "_ControlEnd", "ControlMax");
  }
}

void psinfo(qrn_state *state) {
  void *t = state->output.tables.psinfo = create(state, "PSInfo", 5);
  double *r = state->output.rowslots;
  const bool weighted = state->weights.wgtcode != qrn_wgt_none;
  text(t, "Obs", state->output.charslots.row_sample, state->output.optwidth);
  num(t, "TreatedFreq", &r[0]);
  if (weighted) num(t, "TreatedWeight", &r[1]);
  num(t, "TreatedMean", &r[2]);
  num(t, "TreatedStdDev", &r[3]);
  num(t, "TreatedMin", &r[4]);
  num(t, "TreatedMax", &r[5]);
  num(t, "ControlFreq", &r[6]);
  if (weighted) num(t, "ControlWeight", &r[7]);
  num(t, "ControlMean", &r[8]);
  num(t, "ControlStdDev", &r[9]);
  num(t, "ControlMin", &r[10]);
  num(t, "ControlMax", &r[11]);
  num(t, "MeanDiff", &r[12]);
  end(t);
}

void stratainfo(qrn_state *state) {
  void *t = state->output.tables.stratainfo = create(state, "StrataInfo", 6);
  double *r = state->output.rowslots;
  num(t, "StratumIndex", &r[0]);
  num_formatted(t, "LowerPS", &r[1]);
  num_formatted(t, "UpperPS", &r[2]);
  num(t, "TreatedFreq", &r[3]);
  num(t, "ControlFreq", &r[4]);
  num(t, "TotalFreq", &r[5]);
  num(t, "StratumWeight", &r[6]);
  end(t);
}

void varinfo(qrn_state *state) {
  void *t = state->output.tables.varinfo = create(state, "VarInfo", 7);
  varinfo_dynvars(state, t);
  text(t, "Variable", state->output.charslots.row_var, state->balance.namewidth);
  text(t, "Obs", state->output.charslots.row_sample, state->output.optwidth);
  varinfo_values(state, t);
  end(t);
}

void stratavarinfo(qrn_state *state) {
  void *t = state->output.tables.stratavarinfo = create(state, "StrataVarInfo", 9);
  varinfo_dynvars(state, t);
  text(t, "Variable", state->output.charslots.row_var, state->balance.namewidth);
  num(t, "StratumIndex", &state->output.outvars.val_stratum);
  varinfo_values(state, t);
  end(t);
}

void stddiff(qrn_state *state) {
  void *t = state->output.tables.stddiff = create(state, "StdDiff", 8);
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
  num(t, "MeanDiff", &r[0]);
  num(t, "StdDev", &r[1]);
  num(t, "StdDiff", &r[2]);
  num(t, "PctReduction", &r[3]);
  num(t, "VarianceRatio", &r[4]);
  end(t);
}

void stratastddiff(qrn_state *state) {
  void *t = state->output.tables.stratastddiff = create(state, "StrataStdDiff", 10);
  stddev_note(state, t);
  double *r = state->output.rowslots;
  text(t, "Variable", state->output.charslots.row_var, state->balance.namewidth);
  num(t, "StratumIndex", &state->output.outvars.val_stratum);
  num(t, "MeanDiff", &r[0]);
  state->output.stratastddevcol = 0;
  if (state->balance.allobsno) {
    state->output.stratastddevcol = 1;
    if (state->balance.lpsshown || (state->balance.nclsshown != 0 && state->balance.stdbinvar) ||
        state->balance.ncontdisp != 0 || state->balance.psshown > 0) {
      num(t, "StdDev", &r[1]);
    } else {
      state->output.stratastddevcol = 0;
    }
  }
  num(t, "StdDiff", &r[2]);
  num(t, "PctReduction", &r[3]);
  num(t, "VarianceRatio", &r[4]);
  num(t, "StratumWeight", &r[5]);
  end(t);
}

void largestwgt(qrn_state *state) {
  void *t = state->output.tables.largestwgt = create(state, "LargestWgtObs", 11);
  int32_t weightname = 0;
  if (state->weights.wgtcode == qrn_wgt_att) weightname = 92;
  if (state->weights.wgtcode == qrn_wgt_ate) weightname = state->weights.stabilize ? 91 : 90;
  if (weightname != 0) {
    qvitem items[2] = {string_item(qvattr_dynname, "_WgtType"), item(qvattr_value, qvkind_string)};
    items[1].value.handle = qvstrmsg(kCat, weightname);
    send(t, qvsel_dynvar, 2, items);
  }
  double *top = state->output.toprow;
  if (state->weights.wgtcode != qrn_wgt_att) {
    num(t, "TreatedObs", &top[0]);
    id_columns(state, t, true);
    num(t, "TreatedWgt", &top[2]);
    num(t, "TreatedScaledWgt", &top[3]);
  }
  num(t, "ControlObs", &top[1]);
  id_columns(state, t, false);
  num(t, "ControlWgt", &top[4]);
  num(t, "ControlScaledWgt", &top[5]);
  end(t);
}

void matchmost(qrn_state *state) {
  void *t = state->output.tables.matchmost = create(state, "MatchMostObs", 12);
  double *top = state->output.toprow;
  if (state->match.method != qrn_method_replace) {
    num(t, "TreatedObs", &top[0]);
    id_columns(state, t, true);
    num(t, "MatchedControl", &top[2]);
  }
  if (state->match.optform != qrn_opt_varratio) {
    num(t, "ControlObs", &top[1]);
    id_columns(state, t, false);
    num(t, "MatchedTreated", &top[4]);
  }
  end(t);
}

}  // namespace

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
