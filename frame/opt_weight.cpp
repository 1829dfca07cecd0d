// Option processing of the weighted sample's weight kind and the stratum weight (from ASSESS,
// PSWEIGHT, MATCH and STRATA), and of the top lists NLARGESTWGT= and NMATCHMOST= with the
// ID block their tables show.
#include <cstring>

#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "frame/optsteps.h"
#include "state/optsupport.h"
#include "statement_names.h"

namespace {

// A warning about the keyword that set a flag of the main node, or about a value slot of
// it, with an option's name as its argument when it has one.
void flag_warning(qrn_state *state, int32_t flag, int32_t number, const char *text = nullptr) {
  const qrn_flagplace at(state->run.mainnode, flag);
  if (text != nullptr) {
    // The text travels with its length in front of it; a message without an argument needs the
    // shorter call.
    qvmsg(kCat, number, static_cast<int32_t>(std::strlen(text)), text);
  } else {
    qvmsg(kCat, number);
  }
  qrn_warned(state);
}

void slot_warning(qrn_state *state, int32_t slot, int32_t number, const char *text = nullptr) {
  const qrn_place at(state->run.mainnode, slot);
  if (text != nullptr) {
    qvmsg(kCat, number, static_cast<int32_t>(std::strlen(text)), text);
  } else {
    qvmsg(kCat, number);
  }
  qrn_warned(state);
}

// Of two slots that give one value, the one that counts: the second when it is given.
int32_t given_of(const qvstmt *main, int32_t first, int32_t second) {
  // With neither slot given the result is still the first, so callers ask only once a nonzero
  // value has been decoded.
  return qrn_slot(main, second) != nullptr ? second : first;
}

// A matched ATE weight (asked for by the flag) needs METHOD=FULL; otherwise the matched
// weight is used.
int32_t matched_ate(qrn_state *state, int32_t flag) {
  // The flag is passed in because both ASSESS and MATCH can ask for this weight, and the warning
  // has to point at the keyword that did.
  if (state->match.optform == qrn_opt_full) return qrn_wgt_matchate;
  flag_warning(state, flag, msg_matchate_needs_full);
  return qrn_wgt_match;
}

// Settles the stratum weight from two statements: STRATA wins over ASSESS, with a warning when
// both give one. For example, ASSESS asking for treated and STRATA for total makes strata_given
// true and treated false, so the result is 1.
void stratum_weight(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  const bool assess_total = qrn_flag(main, qrn_flag_assess_swtotal),
             assess_treated = qrn_flag(main, qrn_flag_assess_swtreated);
  const bool strata_total = qrn_flag(main, qrn_flag_strata_swtotal),
             strata_treated = qrn_flag(main, qrn_flag_strata_swtreated);
  state->weights.assswgiven = assess_total || assess_treated ? 1 : 0;
  const bool strata_given = strata_total || strata_treated;
  if (strata_given && state->weights.assswgiven) {
    flag_warning(state, strata_treated ? qrn_flag_strata_swtreated : qrn_flag_strata_swtotal,
                 msg_stratumweight_given_twice);
  }
  const bool treated = strata_given ? strata_treated : assess_treated;
  // 2 stands for treated and 1 for total. Total is also the result when no keyword is given, and
  // treated wins if the deciding statement has both flags.
  state->weights.stratumwgt = treated ? 2 : 1;
}

}  // namespace

extern "C" {

// Picks the weight kind in one of three exclusive cases, matching, strata or plain weighting. Each
// starts from its default and lets the keywords replace it, so the order of the assignments is the
// precedence. It needs the match and strata steps to have run, and qrn_opt_psweightkind may still
// change the result afterwards.
void qrn_opt_weightkind(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  const bool ate = qrn_flag(main, qrn_flag_assess_atewgt), att = qrn_flag(main, qrn_flag_assess_attwgt);
  const bool matchwgt = qrn_flag(main, qrn_flag_assess_matchwgt),
             matchate = qrn_flag(main, qrn_flag_assess_matchatewgt);
  const bool none = qrn_flag(main, qrn_flag_assess_none);

  if (state->match.matchgiven) {
    state->weights.wgtcode = qrn_wgt_match;
    state->weights.asswgtgiven = matchwgt || matchate || none ? 1 : 0;
    // Later lines override earlier ones: MATCHATEWGT replaces NONE, and a refused ATEWGT or ATTWGT
    // puts the matched weight back over both. NONE together with ATEWGT therefore ends as
    // qrn_wgt_match.
    if (none) state->weights.wgtcode = qrn_wgt_none;
    if (matchate) state->weights.wgtcode = matched_ate(state, qrn_flag_assess_matchatewgt);
    if (ate) flag_warning(state, qrn_flag_assess_atewgt, msg_assess_weight_with_matching, "ATEWGT");
    if (att) flag_warning(state, qrn_flag_assess_attwgt, msg_assess_weight_with_matching, "ATTWGT");
    if (ate || att) state->weights.wgtcode = qrn_wgt_match;
  } else if (state->stratify.nstrata != 0) {
    // Observations carry no weight of their own under stratification; the ASSESS weight keywords
    // are warned about and the stratum weight is settled instead.
    state->weights.wgtcode = qrn_wgt_none;
    if (ate) flag_warning(state, qrn_flag_assess_atewgt, msg_assess_weight_with_strata, "ATEWGT");
    if (att) flag_warning(state, qrn_flag_assess_attwgt, msg_assess_weight_with_strata, "ATTWGT");
    if (matchwgt) flag_warning(state, qrn_flag_assess_matchwgt, msg_assess_weight_with_strata, "MATCHWGT");
    if (matchate) flag_warning(state, qrn_flag_assess_matchatewgt, msg_assess_weight_with_strata, "MATCHATEWGT");
    stratum_weight(state);
  } else {
    state->weights.wgtcode = qrn_wgt_att;
    // Remembered so that qrn_opt_psweightkind can warn when PSWEIGHT replaces a weight that ASSESS
    // asked for; the ATT default does not count as given.
    state->weights.asswgtgiven = ate || att || none ? 1 : 0;
    if (ate) {
      state->weights.wgtcode = qrn_wgt_ate;
      if (qrn_flag(main, qrn_flag_assess_stabilize)) state->weights.stabilize = 1;
    }
    // Tested after ATEWGT, so NONE wins when both are present, though a stabilize flag set above
    // stays on.
    if (none) state->weights.wgtcode = qrn_wgt_none;
    if (matchwgt) flag_warning(state, qrn_flag_assess_matchwgt, msg_assess_weight_needs_match, "MATCHWGT");
    if (matchate) flag_warning(state, qrn_flag_assess_matchatewgt, msg_assess_weight_needs_match, "MATCHATEWGT");
  }
}

// Must run after qrn_opt_weightkind, whose wgtcode it overrides. Under matching the keywords come
// from the MATCH statement and replace the ASSESS choice without a message about the override, and
// an ATE request wins over NONE.
void qrn_opt_psweightkind(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  if (state->match.matchgiven) {
    if (qrn_flag(main, qrn_flag_match_none)) state->weights.wgtcode = qrn_wgt_none;
    if (qrn_flag(main, qrn_flag_match_atewgt)) state->weights.wgtcode = matched_ate(state, qrn_flag_match_atewgt);
    return;
  }
  // With strata wgtcode stays qrn_wgt_none, and the PSWEIGHT keywords are not looked at here.
  if (state->stratify.nstrata != 0) return;
  if (qrn_flag(main, qrn_flag_psw_atewgt)) {
    state->weights.wgtcode = qrn_wgt_ate;
    if (state->weights.asswgtgiven) flag_warning(state, qrn_flag_psw_atewgt, msg_psweight_weight_over_assess);
  }
  if (qrn_flag(main, qrn_flag_psw_stabilize)) state->weights.stabilize = 1;
  // Tested after ATEWGT, so ATT wins if both flags are set. The stabilize flag above is taken
  // whichever weight is chosen.
  if (qrn_flag(main, qrn_flag_psw_attwgt)) {
    state->weights.wgtcode = qrn_wgt_att;
    if (state->weights.asswgtgiven) flag_warning(state, qrn_flag_psw_attwgt, msg_psweight_weight_over_assess);
  }
}

// Settles both list lengths before allocating anything, since a refused option is set back to 0
// and then costs no memory. It needs the final wgtcode, so both weight kind steps must come first.
void qrn_opt_toplists(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  if (qrn_slot(main, qrn_slot_assess_nlargest) != nullptr) {
    state->weights.nlargest = static_cast<int32_t>(qrn_number(main, qrn_slot_assess_nlargest));
    state->weights.assnlwgiven = 1;
  }
  if (qrn_slot(main, qrn_slot_psw_nlargest) != nullptr) {
    // The PSWEIGHT value replaces the ASSESS one: 10 on ASSESS and 5 on PSWEIGHT gives this
    // warning and a list of 5.
    if (state->weights.assnlwgiven) slot_warning(state, qrn_slot_psw_nlargest, msg_nlargestwgt_given_twice);
    state->weights.nlargest = static_cast<int32_t>(qrn_number(main, qrn_slot_psw_nlargest));
  }
  if (state->weights.nlargest != 0) {
    const int32_t slot = given_of(main, qrn_slot_assess_nlargest, qrn_slot_psw_nlargest);
    if (state->match.matchgiven || state->stratify.nstrata != 0) {
      slot_warning(state, slot, msg_option_with_match_or_strata, "NLARGESTWGT=");
      state->weights.nlargest = 0;
    } else if (state->weights.wgtcode == qrn_wgt_none) {
      slot_warning(state, slot, msg_option_needs_weight, "NLARGESTWGT=");
      state->weights.nlargest = 0;
    }
  }

  if (qrn_slot(main, qrn_slot_assess_nmatchmost) != nullptr) {
    state->weights.nmatchmost = static_cast<int32_t>(qrn_number(main, qrn_slot_assess_nmatchmost));
    state->weights.assnmmgiven = 1;
  }
  if (qrn_slot(main, qrn_slot_match_nmatchmost) != nullptr) {
    if (state->weights.assnmmgiven) slot_warning(state, qrn_slot_match_nmatchmost, msg_nmatchmost_given_twice);
    state->weights.nmatchmost = static_cast<int32_t>(qrn_number(main, qrn_slot_match_nmatchmost));
  }
  if (state->weights.nmatchmost != 0) {
    // Holds the message number of the first reason that applies, so one warning is issued at most;
    // 0 means the option is accepted. Optimal matching is refused here for the fixed form, while
    // its other forms go on to the replacement test.
    int32_t refused = 0;
    if (!state->match.matchgiven) {
      refused = msg_nmatchmost_needs_match;
    } else if (state->match.method == qrn_method_greedy ||
               (state->match.method == qrn_method_optimal && state->match.optform == qrn_opt_fixed)) {
      refused = msg_nmatchmost_with_greedy_or_optimal;
    } else if (state->match.replacek) {
      refused = msg_nmatchmost_with_replace_k;
    }
    if (refused != 0) {
      slot_warning(state, given_of(main, qrn_slot_assess_nmatchmost, qrn_slot_match_nmatchmost), refused);
      state->weights.nmatchmost = 0;
    }
  }

  // At most one of the two is still nonzero, because NLARGESTWGT= is dropped under matching and
  // NMATCHMOST= without it. The maximum simply picks the survivor.
  const int32_t ntop = zmax(state->weights.nlargest, state->weights.nmatchmost);
  qrn_toplist &top = state->weights.toplist;
  if (ntop != 0) {
    top.top_n = ntop;
    top.top_idtext_trt = static_cast<char **>(qrn_alloc(state, ntop, sizeof(char *)));
    top.top_idtext_ctl = static_cast<char **>(qrn_alloc(state, ntop, sizeof(char *)));
    top.top_idnum_trt = static_cast<double **>(qrn_alloc(state, ntop, sizeof(double *)));
    top.top_idnum_ctl = static_cast<double **>(qrn_alloc(state, ntop, sizeof(double *)));
    top.top_obs_trt = qrn_doubles(state, ntop);
    top.top_obs_ctl = qrn_doubles(state, ntop);
    top.top_val_trt = qrn_doubles(state, ntop);
    top.top_val_ctl = qrn_doubles(state, ntop);
  }

  if (state->input.nid == 0) return;
  if (ntop == 0) {
    slot_warning(state, qrn_slot_id, msg_id_ignored, "NMATCHMOST=");
    // Clearing the count makes later code see no ID variables, matching the ID arrays that are not
    // allocated on this path.
    state->input.nid = 0;
    return;
  }
  // The ID block: every ID variable has a place in the text block, the numeric ones an
  // 8-byte slot of the number block too.
  const int32_t nid = state->input.nid;
  state->weights.idtypes = qrn_ints(state, nid);
  state->weights.idwidths = qrn_ints(state, nid);
  // One entry more than there are variables: the last offset holds the end of the text block.
  state->weights.idoffsets = qrn_ints(state, nid + 1);
  state->weights.idnames = static_cast<qrn_idname *>(qrn_alloc(state, nid, sizeof(qrn_idname)));
  int32_t at = 0;
  for (int32_t i = 0; i < nid; ++i) {
    const qvvardesc *d = qrn_desc(state, state->input.idlist[i]);
    if (d == nullptr) continue;
    state->weights.idtypes[i] = d->type == qvvar_char ? 2 : 1;
    const bool formatted = d->fmtnamelen != 0 || d->infmtnamelen != 0;
    // The format width applies when a format or informat is named and the width is positive, else
    // the stored length. A numeric variable of length 8 with a format width of 10 takes 10 bytes
    // of text.
    state->weights.idwidths[i] = formatted && d->fmtwidth > 0 ? d->fmtwidth : d->length;
    state->weights.idoffsets[i] = at;
    at += state->weights.idwidths[i];
    char *name = static_cast<char *>(qrn_alloc(state, 32, 1));
    // The name field is blank-filled with no terminator, so readers must use len, which is capped
    // at the field's 32 bytes.
    std::memset(name, ' ', 32);
    const int32_t length = d->namelen > 32 ? 32 : d->namelen;
    std::memcpy(name, d->name, static_cast<size_t>(length));
    state->weights.idnames[i].len = static_cast<int16_t>(length);
    state->weights.idnames[i].name = name;
  }
  state->weights.idoffsets[nid] = at;
  // Rounded up to a multiple of 8: widths 10 and 5 give at = 15, and (15 + 7) / 8 * 8 = 16.
  state->weights.idtextlen = (at + 7) / 8 * 8;
  state->weights.idtext1 = static_cast<char *>(qrn_alloc(state, state->weights.idtextlen, 1));
  state->weights.idtext2 = static_cast<char *>(qrn_alloc(state, state->weights.idtextlen, 1));
  state->weights.idnum1 = qrn_doubles(state, nid);
  state->weights.idnum2 = qrn_doubles(state, nid);
  // Each row gets its own blocks, of the same size as the two work blocks above. Without ID
  // variables the function has returned by now, and the row pointers are not set.
  for (int32_t r = 0; r < ntop; ++r) {
    top.top_idtext_trt[r] = static_cast<char *>(qrn_alloc(state, state->weights.idtextlen, 1));
    top.top_idtext_ctl[r] = static_cast<char *>(qrn_alloc(state, state->weights.idtextlen, 1));
    top.top_idnum_trt[r] = qrn_doubles(state, nid);
    top.top_idnum_ctl[r] = qrn_doubles(state, nid);
  }
}

}  // extern "C"
