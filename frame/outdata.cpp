// The OUTPUT data set: every kept input variable, then the new variables the OUTPUT options
// and the analysis ask for (PS, LPS, weights, match identifier, stratum), each numeric with a
// value slot in the state that the output writer fills before it puts an observation.
#include "frame/outdata.h"

#include <cstring>

#include "base/messages.h"
#include "base/namelist.h"
#include "base/services.h"
#include "state/optsupport.h"
#include "statement_names.h"

namespace {

// Goes by the number of values in the slot, so an option with an empty list counts as not given.
bool given(const qrn_state *state, int32_t slot) { return qrn_count(state->run.outnode, slot) > 0; }

// A warning about an option of the OUTPUT statement, with its name as the argument when it
// has one.
void warn(qrn_state *state, int32_t slot, int32_t number, const char *text = nullptr) {
  const qrn_place at(state->run.outnode, slot);
  if (text != nullptr) {
    qvmsg(kCat, number, static_cast<int32_t>(std::strlen(text)), text);
  } else {
    qvmsg(kCat, number);
  }
  qrn_warned(state);
}

// Settles which new variables the data set gets and adds their number to count. A req_ field is 0
// for absent, 1 for asked for and 2 for added by default; the wk_ fields record which kind WEIGHT=
// holds. Nothing here resets the request fields to 0, so they must be zero on entry.
void decide(qrn_state *state, int32_t *count) {
  qrn_outvars &o = state->output.outvars;
  const bool matching = state->group.matching != 0;
  if (given(state, qrn_slot_out_ps)) {
    o.req_ps = 1;
  } else if (state->model.pssource != qrn_stat_ps) {
    // PS is added unasked unless the model's source is already qrn_stat_ps.
    o.req_ps = 2;
  }
  if (given(state, qrn_slot_out_lps)) o.req_lps = 1;
  if (given(state, qrn_slot_out_atewgt)) {
    o.req_atewgt = 1;
    // Stabilizing ATEWGT= follows the OUTPUT statement's own flag, whereas WEIGHT= below follows
    // weights.stabilize, so the two variables can differ.
    o.atewgt_stab = qrn_flag(state->run.outnode, qrn_flag_out_stabilize) ? 1 : 0;
  }
  if (given(state, qrn_slot_out_attwgt)) o.req_attwgt = 1;
  if (!matching) {
    if (given(state, qrn_slot_out_matchwgt)) warn(state, qrn_slot_out_matchwgt, msg_needs_match, "MATCHWGT=");
    if (given(state, qrn_slot_out_matchatewgt)) warn(state, qrn_slot_out_matchatewgt, msg_needs_match, "MATCHATEWGT=");
  } else {
    if (given(state, qrn_slot_out_matchwgt)) o.req_matchwgt = 1;
    if (given(state, qrn_slot_out_matchatewgt)) {
      if (state->match.optform == qrn_opt_full) {
        o.req_matchatewgt = 1;
      } else {
        warn(state, qrn_slot_out_matchatewgt, msg_matchatewgt_needs_full);
      }
    }
  }

  if (given(state, qrn_slot_out_weight)) {
    if (matching) {
      if (state->weights.wgtcode == qrn_wgt_none) {
        warn(state, qrn_slot_out_weight, msg_output_weight_none);
      } else {
        // qrn_wgt_none is excluded above, so under matching the other branch stands for the
        // matched ATE weight.
        if (state->weights.wgtcode == qrn_wgt_match) {
          o.wk_match = 1;
        } else {
          o.wk_matchate = 1;
        }
        o.req_weight = 1;
      }
    } else if (state->stratify.nstrata != 0) {
      warn(state, qrn_slot_out_weight, msg_output_weight_with_strata);
    } else if (state->weights.wgtcode == qrn_wgt_none) {
      warn(state, qrn_slot_out_weight, msg_output_weight_none);
    } else {
      if (state->weights.wgtcode == qrn_wgt_att) {
        o.wk_att = 1;
      } else {
        o.wk_ate = 1;
        o.wk_stab = state->weights.stabilize ? 1 : 0;
      }
      o.req_weight = 1;
    }
  }
  // Without an accepted weight option, matching adds the matched weight and plain weighting the
  // ATT weight, whatever wgtcode says. A refused WEIGHT= also ends here: with ASSESS NONE under
  // matching it draws a warning, and then both fields become 2. Strata add no weight.
  if (matching) {
    if (!o.req_matchwgt && !o.req_matchatewgt && !o.req_weight) o.wk_match = o.req_weight = 2;
  } else if (state->stratify.nstrata == 0) {
    if (!o.req_atewgt && !o.req_attwgt && !o.req_weight) o.wk_att = o.req_weight = 2;
  }

  // One match identifier per observation: a repeated MATCHID= keeps its first name.
  o.nmatchid = given(state, qrn_slot_out_matchid) ? 1 : 0;
  if (o.nmatchid != 0 && !matching) {
    warn(state, qrn_slot_out_matchid, msg_needs_match, "MATCHID=");
    o.nmatchid = 0;
  }
  if (o.nmatchid != 0) {
    o.desc_matchid = static_cast<qvvardesc *>(qrn_alloc(state, o.nmatchid, sizeof(qvvardesc)));
    o.val_matchid = qrn_doubles(state, o.nmatchid);
  }
  if (state->stratify.nstrata != 0) {
    // Either value adds the variable; it takes its default name when the slot gives none.
    o.req_stratum = given(state, qrn_slot_out_strata) ? 1 : 2;
  } else if (given(state, qrn_slot_out_strata)) {
    warn(state, qrn_slot_out_strata, msg_output_strata_not_formed);
  }

  // The total must agree with the variables added later, since it sizes the definition. A new kind
  // of variable therefore needs an entry both here and in the table of qrn_define_outdata.
  const int32_t requests[] = {o.req_ps,     o.req_lps,      o.req_weight,      o.req_atewgt,
                              o.req_attwgt, o.req_matchwgt, o.req_matchatewgt, o.req_stratum};
  for (int32_t r : requests) *count += r != 0 ? 1 : 0;
  *count += o.nmatchid;
}

// A default name: the message text in a blank-filled 32-character field with a terminator.
void default_name(int32_t number, char field[33], const char **name, int32_t *length) {
  const char *text = nullptr;
  int32_t n = 0;
  qvmsgtext(kCat, number, &text, &n);
  // A longer message text is cut to the field, which keeps the terminator at position 32 intact.
  if (n > 32) n = 32;
  std::memset(field, ' ', 32);
  field[32] = '\0';
  if (n > 0) std::memcpy(field, text, static_cast<size_t>(n));
  *name = field;
  *length = n;
}

// Adds one new numeric variable: named by the statement's list (slot -1: by default); 0 or
// the host's negative status.
int32_t add_variable(qrn_state *state, void *def, qvvardesc *desc, int32_t slot, int32_t index, int32_t defaultmsg,
                     char *defaultfield, int32_t labelmsg, double *value) {
  qvvarinit(desc);
  const char *name = nullptr;
  int32_t namelen = 0;
  // A negative slot skips the list altogether. The default name also serves when znlget finds no
  // name at this index, so options without a default message must be wanted only when they were
  // given.
  const qvstmtslot *s = slot >= 0 ? qrn_slot(state->run.outnode, slot) : nullptr;
  if (s == nullptr || znlget(static_cast<const qvnamechunk *>(s->data), index, &name, &namelen) != 0) {
    default_name(defaultmsg, defaultfield, &name, &namelen);
  }
  const char *label = nullptr;
  int32_t labellen = 0;
  qvmsgtext(kCat, labelmsg, &label, &labellen);
  // The descriptor keeps pointers, not copies, so the name list or default field must outlive it;
  // that is why the default fields are members of the state.
  desc->name = name;
  desc->namelen = static_cast<int16_t>(namelen);
  desc->label = label;
  desc->labellen = static_cast<int16_t>(labellen);
  desc->length = 8;
  desc->charlen = 0;
  desc->type = qvvar_num;
  // The address of the value slot is registered with the variable, so the slot must stay where it
  // is while the definition is in use.
  return qvdsaddvar(def, desc, 0, value, 0, 0, 0);
}

}  // namespace

extern "C" int32_t qrn_define_outdata(qrn_state *state) {
  qrn_outvars &o = state->output.outvars;
  struct {
    uint16_t len;
    char text[256];
  } dslabel;
  // Blank-filled first, so a short label has no stray bytes after it; len carries the true length,
  // at most 256.
  std::memset(dslabel.text, ' ', sizeof dslabel.text);
  const char *text = nullptr;
  int32_t length = 0;
  qvmsgtext(kCat, txt_outdata_label, &text, &length);
  if (length > 256) length = 256;
  if (length > 0) std::memcpy(dslabel.text, text, static_cast<size_t>(length));
  dslabel.len = static_cast<uint16_t>(length);
  qvdsinfo(state->input.outds, qvdsinfo_setlabel, &dslabel);

  // Starts from the copied input variables; decide adds the new ones, and the total must be known
  // before the definition is opened.
  int32_t count = state->input.nvars;
  decide(state, &count);
  void *def = nullptr;
  if (qvdsdefine(state->input.outds, count, 0, &def) != 0 || def == nullptr) return 1;

  // Copied before anything is added, which places the input variables ahead of the new ones.
  for (int32_t i = 0; i < state->input.nvars; ++i) {
    if (qvdscopyvar(def, state->input.inds, &state->input.varlist[i], 1, 0) < 0) return 1;
  }

  // The WEIGHT= variable's label and slot follow the weight kind it holds.
  int32_t weightlabel = txt_outvar_att_weight;
  double *weightslot = &o.val_att;
  // With no other kind set the ATT label and slot stand. Slots are shared by kind, not by option:
  // under ATT, WEIGHT= and ATTWGT= both point at val_att, so filling it once serves both.
  if (o.wk_ate) {
    weightlabel = o.wk_stab ? txt_outvar_stabilized_ate_weight : txt_outvar_ate_weight;
    weightslot = o.wk_stab ? &o.val_atestab : &o.val_ate;
  } else if (o.wk_matchate) {
    weightlabel = txt_outvar_matched_ate_weight;
    weightslot = &o.val_matchate;
  } else if (o.wk_match) {
    weightlabel = txt_outvar_matched_weight;
    weightslot = &o.val_matchwgt;
  }
  // Two default names are enough, because a weight added by default is either matched or ATT; the
  // ATE kinds arise only from a given WEIGHT=.
  const int32_t weightdefault = o.wk_match ? txt_outvar_matchwgt_name : txt_outvar_attwgt_name;

  char *none = o.defname_weight;  // options without a default name never reach it
  struct NewVariable {
    bool wanted;
    qvvardesc *desc;
    int32_t slot, defaultmsg;
    char *field;
    int32_t labelmsg;
    double *value;
  } vars[] = {
      {o.req_ps != 0, &o.desc_ps, qrn_slot_out_ps, txt_outvar_ps_name, o.defname_ps, qrn_stat_ps, &o.val_ps},
      {o.req_lps != 0, &o.desc_lps, qrn_slot_out_lps, 0, none, qrn_stat_lps, &o.val_lps},
      // The default weight variable keeps its default name even when WEIGHT= was refused.
      {o.req_weight != 0, &o.desc_weight, o.req_weight == 1 ? qrn_slot_out_weight : -1, weightdefault, o.defname_weight,
       weightlabel, weightslot},
      {o.req_atewgt != 0, &o.desc_atewgt, qrn_slot_out_atewgt, 0, none,
       o.atewgt_stab ? txt_outvar_stabilized_ate_weight : txt_outvar_ate_weight,
       o.atewgt_stab ? &o.val_atestab : &o.val_ate},
      {o.req_attwgt != 0, &o.desc_attwgt, qrn_slot_out_attwgt, 0, none, txt_outvar_att_weight, &o.val_att},
      {o.req_matchwgt != 0, &o.desc_matchwgt, qrn_slot_out_matchwgt, 0, none, txt_outvar_matched_weight,
       &o.val_matchwgt},
      {o.req_matchatewgt != 0, &o.desc_matchatewgt, qrn_slot_out_matchatewgt, 0, none, txt_outvar_matched_ate_weight,
       &o.val_matchate},
  };
  // Table order is the order of the variables in the data set. Index 0 takes the first name of an
  // option's list, and later names are not read.
  for (const NewVariable &v : vars) {
    if (!v.wanted) continue;
    if (add_variable(state, def, v.desc, v.slot, 0, v.defaultmsg, v.field, v.labelmsg, v.value) < 0) return 1;
  }
  for (int32_t i = 0; i < o.nmatchid; ++i) {
    if (add_variable(state, def, &o.desc_matchid[i], qrn_slot_out_matchid, i, 0, none, txt_outvar_match_id,
                     &o.val_matchid[i]) < 0)
      return 1;
  }
  if (o.req_stratum != 0 && add_variable(state, def, &o.desc_stratum, qrn_slot_out_strata, 0, txt_outvar_strata_name,
                                         o.defname_stratum, txt_outvar_stratum, &o.val_stratum) < 0) {
    return 1;
  }
  if (qvdscreate(def) < 0) return 1;
  // Stored only once creation has succeeded, so on a return of 1 this function leaves outdef as it
  // was.
  state->output.outdef = def;
  return 0;
}
