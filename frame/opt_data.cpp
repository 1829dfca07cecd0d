// Option processing of the set-up, data and model statements: the statement nodes, REGION=,
// the input and output data sets, the variable lists, PSDATA, the numeric analysis list, the
// PSMODEL statement with its treatment variable, and the design record of the model.
#include <cmath>
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "base/text.h"
#include "frame/optsteps.h"
#include "host/failure.h"
#include "state/optsupport.h"
#include "statement_names.h"

namespace {

// Tests a prefix only: node->name must hold at least as many characters as the prefix, and longer
// names that begin with it match too.
bool named(const qvstmt *node, const char *prefix) { return std::memcmp(node->name, prefix, std::strlen(prefix)) == 0; }

bool has_format(const qvvardesc *d) { return d->fmtnamelen != 0 || d->infmtnamelen != 0; }

// Which treatment level is the treated one: TREATED=LAST, a TREATED= text (kept
// left-justified in the fifth label buffer) or the first level.
void treated_level(qrn_state *state, const qvstmt *node) {
  // 0 picks the first level, -1 the last and 1 the text in labels[4]. LAST wins over a text
  // because it returns before the text is looked at.
  state->input.treatedsel = 0;
  state->input.treatedgiven = qrn_flag(node, qrn_flag_treatedfirst) || qrn_flag(node, qrn_flag_treatedlast) ||
                              qrn_slot(node, qrn_slot_treatedtext) != nullptr;
  if (qrn_flag(node, qrn_flag_treatedlast)) {
    state->input.treatedsel = -1;
    return;
  }
  const qvstmtslot *text = qrn_slot(node, qrn_slot_treatedtext);
  if (text == nullptr) return;
  qrn_lblbuf &label = state->input.labels[4];
  // Blanks go in first, because a shorter text is copied without a terminator and zjustify is
  // given all 256 characters.
  std::memset(label.text, ' ', sizeof label.text);
  // Clamped to 0..256, the size used for the label: a longer text is cut, a negative count leaves
  // the label blank.
  const int32_t n = text->n.count < 0 ? 0 : (text->n.count > 256 ? 256 : text->n.count);
  if (n > 0 && text->data != nullptr) std::memcpy(label.text, text->data, static_cast<size_t>(n));
  int32_t trimmed = 0;
  zjustify(label.text, 256, 'L', &trimmed, nullptr);
  label.len = static_cast<int16_t>(trimmed);
  state->input.treatedsel = 1;
}

}  // namespace

extern "C" {

void qrn_opt_nodes(qrn_state *state) {
  // The messages stand at the second statement of a kind.
  const qvstmt *model2 = nullptr, *output2 = nullptr;
  // The first statement of a kind is kept; the second is remembered only as the place for the
  // message, and any further ones are passed over.
  for (qvstmt *node = state->run.mainnode; node != nullptr; node = node->next) {
    if (named(node, "PSMODEL")) {
      if (state->run.modelnode == nullptr)
        state->run.modelnode = node;
      else if (model2 == nullptr)
        model2 = node;
    } else if (named(node, "OUTPUT")) {
      if (state->run.outnode == nullptr)
        state->run.outnode = node;
      else if (output2 == nullptr)
        output2 = node;
    }
  }
  if (model2 != nullptr) {
    const qrn_place at(model2, -1);
    qvmsg(kCat, msg_statement_repeated, 7, "PSMODEL");
    qvfail(qvrc_usrerr, 0);
  }
  if (output2 != nullptr) {
    const qrn_place at(output2, -1);
    qvmsg(kCat, msg_output_repeated);
    qrn_warned(state);
  }
}

// Defaults come first, then the options replace them in an order that matters: the EXTEND= values
// settle extend before the region flags, because the CS and treated regions choose their extended
// form by it. matchgiven must be known before this runs.
void qrn_opt_region(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  state->support.psmin = 0;
  state->support.psmax = 1;
  state->support.region = qrn_region_treatedext;
  state->support.extscale = qrn_stat_lps;
  state->support.extmult = 1;
  state->support.extend = 1;
  state->support.extlower = state->support.extupper = 0.25;

  if (qrn_flag(main, qrn_flag_extps)) state->support.extscale = qrn_stat_ps;
  if (qrn_flag(main, qrn_flag_extone)) state->support.extmult = 0;
  // One number serves both sides unless a side has its own: 0.1 with a lower value of 0.05 gives
  // 0.05 and 0.1.
  if (qrn_flag(main, qrn_flag_extend) && qrn_slot(main, qrn_slot_extend) != nullptr) {
    state->support.extlower = state->support.extupper = qrn_number(main, qrn_slot_extend);
    if (qrn_slot(main, qrn_slot_extlower) != nullptr) state->support.extlower = qrn_number(main, qrn_slot_extlower);
    if (qrn_slot(main, qrn_slot_extupper) != nullptr) state->support.extupper = qrn_number(main, qrn_slot_extupper);
    // Written as not greater than 0 so that a NaN also counts as no extension. One positive side
    // is enough to keep extending.
    if (!(state->support.extlower > 0) && !(state->support.extupper > 0)) state->support.extend = 0;
  }

  if (qrn_flag(main, qrn_flag_region_allobs)) {
    state->support.region = qrn_region_allobs;
    state->support.extend = 0;
    if (qrn_slot(main, qrn_slot_psmin) != nullptr) state->support.psmin = qrn_number(main, qrn_slot_psmin);
    if (qrn_slot(main, qrn_slot_psmax) != nullptr) state->support.psmax = qrn_number(main, qrn_slot_psmax);
    // The negated test also catches a NaN bound. A lower bound of 1 with the upper left at 1 fails
    // as well, and the message then stands at the lower one.
    if (!(state->support.psmax > state->support.psmin)) {
      const qrn_place at(main, qrn_slot(main, qrn_slot_psmax) != nullptr ? qrn_slot_psmax : qrn_slot_psmin);
      qvmsg(kCat, msg_psmax_not_above_psmin);
      qvfail(qvrc_usrerr, 0);
    }
    // Bounds of 0 and 1 leave out nothing and stay the all-observations region; 0.1 and 1 become a
    // range.
    if (state->support.psmin > 0 || state->support.psmax < 1) state->support.region = qrn_region_psrange;
  } else if (qrn_flag(main, qrn_flag_region_cs)) {
    state->support.region = state->support.extend ? qrn_region_csext : qrn_region_cs;
  } else if (qrn_flag(main, qrn_flag_region_treated)) {
    state->support.region = state->support.extend ? qrn_region_treatedext : qrn_region_treated;
  } else if (!state->match.matchgiven) {
    // Without a region flag and without matching, all observations are taken; with matching the
    // extended treated region set above stays.
    state->support.region = qrn_region_allobs;
    state->support.extend = 0;
  }
}

void qrn_opt_datasets(qrn_state *state) {
  const qvstmtslot *in = qrn_slot(state->run.mainnode, qrn_slot_inds);
  state->input.inds = in != nullptr ? in->n.handle : nullptr;
  if (state->input.inds == nullptr) {
    qvmsg(kCat, msg_no_input_data);
    qvfail(qvrc_noinput, 0);
    return;
  }
  char type[8];
  std::memset(type, ' ', sizeof type);
  qvdsinfo(state->input.inds, qvdsinfo_type, type);
  if (zlenblank(type, sizeof type) != 0) qvmsg(kCat, msg_input_type_read_plain, 8, type);
  qvdsinfo(state->input.inds, qvdsinfo_name, &state->input.indsname);

  if (state->run.outnode == nullptr) return;
  // outobs stays 0 when the OUTPUT statement names no data set, and otherwise starts from all
  // observations.
  state->input.outobs = 0;
  const qvstmtslot *out = qrn_slot(state->run.outnode, qrn_slot_out_ds);
  state->input.outds = out != nullptr ? out->n.handle : nullptr;
  if (state->input.outds == nullptr) return;
  state->input.outobs = qrn_outobs_all;
  if (qrn_flag(state->run.outnode, qrn_flag_out_obsregion)) {
    state->input.outobs = qrn_outobs_region;
  } else if (qrn_flag(state->run.outnode, qrn_flag_out_obsmatch)) {
    state->input.outobs = qrn_outobs_match;
  }
  qvdsinfo(state->input.outds, qvdsinfo_name, &state->input.outdsname);
  if (state->input.outobs == qrn_outobs_match && !state->match.matchgiven) {
    const qrn_flagplace at(state->run.outnode, qrn_flag_out_obsmatch);
    qvmsg(kCat, msg_needs_match, 9, "OBS=MATCH");
    qrn_warned(state);
    state->input.outobs = qrn_outobs_all;
  }
}

void qrn_opt_varlists(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  const int32_t nvars = static_cast<int32_t>(qvdsinfo(state->input.inds, qvdsinfo_nvars, nullptr));
  state->input.varlist = qrn_ints(state, nvars);
  // Variable numbers are 1-based. With an output data set the list is then packed in place to the
  // variables that have a descriptor; nvars is set only in that case.
  for (int32_t i = 0; i < nvars; ++i) state->input.varlist[i] = i + 1;
  if (state->input.outds != nullptr) {
    int32_t kept = 0;
    for (int32_t i = 0; i < nvars; ++i) {
      if (qrn_desc(state, i + 1) != nullptr) state->input.varlist[kept++] = i + 1;
    }
    state->input.nvars = kept;
  }

  state->input.nfreq = qrn_count(main, qrn_slot_freq);
  state->input.freqlist = qrn_copylist(state, qrn_vars(main, qrn_slot_freq), state->input.nfreq);
  if (state->input.nfreq != 0 && state->match.matchgiven) {
    const qrn_place at(main, qrn_slot_freq);
    qvmsg(kCat, msg_freq_with_match);
    qvfail(qvrc_usrerr, 0);
  }

  state->input.nid = qrn_count(main, qrn_slot_id);
  state->input.idlist = qrn_copylist(state, qrn_vars(main, qrn_slot_id), state->input.nid);
  // idlist keeps the longer copy; the count alone limits use to the first five.
  if (state->input.nid > 5) {
    qvmsg(kCat, msg_first_five_ids);
    state->input.nid = 5;
  }

  // CLASS variables, split by type.
  const int32_t ncls = qrn_count(main, qrn_slot_class);
  state->input.ncls = ncls;
  state->input.clslist = qrn_copylist(state, qrn_vars(main, qrn_slot_class), ncls);
  // Each split list has room for all ncls variables because either type may take them all. The two
  // counts must be 0 on entry, since the loop only adds to them.
  state->input.clscharlist = qrn_ints(state, ncls);
  state->input.clsnumlist = qrn_ints(state, ncls);
  for (int32_t i = 0; i < ncls; ++i) {
    const qvvardesc *d = qrn_desc(state, state->input.clslist[i]);
    if (d == nullptr) continue;
    if (d->type == qvvar_char) {
      state->input.clscharlist[state->input.nclschar++] = state->input.clslist[i];
    } else {
      state->input.clsnumlist[state->input.nclsnum++] = state->input.clslist[i];
    }
    bool lps = false;
    if (qrn_is_scorename(d->name, d->namelen, &lps)) {
      const qrn_place at(main, qrn_slot_class, i);
      qvmsg(kCat, msg_variable_named_ps_or_lps, 5, "CLASS");
      qvfail(qvrc_usrerr, 0);
    }
  }
  if (ncls > 0) qvfmtsync(state->input.inds, 70, state->input.clslist, ncls);

  // The formatted values one after another, then the raw character values.
  state->input.clsoffsets = qrn_ints(state, ncls + 1);
  state->input.clswidths = qrn_ints(state, ncls);
  state->input.rawoffsets = qrn_ints(state, state->input.nclschar + 1);
  state->input.rawlengths = qrn_ints(state, state->input.nclschar);
  // Offsets are running sums with one extra entry for the total, so entry i ends where i + 1
  // begins: widths 8 and 12 give offsets 0, 8 and 20.
  int32_t at = 0, rawat = 0, k = 0;
  for (int32_t i = 0; i < ncls; ++i) {
    const qvvardesc *d = qrn_desc(state, state->input.clslist[i]);
    // A format's width comes first, then a character variable's own length; a number without a
    // usable format width gets 12 characters.
    int32_t width = 12;
    if (d != nullptr && has_format(d) && d->fmtwidth > 0) {
      width = d->fmtwidth;
    } else if (d != nullptr && d->type == qvvar_char) {
      width = d->length;
    }
    state->input.clsoffsets[i] = at;
    state->input.clswidths[i] = width;
    at += width;
    // k moves in step with the character variables, in the order in which clscharlist was filled,
    // so raw entry k belongs to clscharlist[k].
    if (d != nullptr && d->type == qvvar_char) {
      state->input.rawoffsets[k] = rawat;
      state->input.rawlengths[k] = d->length;
      rawat += d->length;
      ++k;
    }
  }
  if (state->input.clsoffsets != nullptr) state->input.clsoffsets[ncls] = at;
  if (state->input.rawoffsets != nullptr) state->input.rawoffsets[state->input.nclschar] = rawat;
  state->work.clsfmt = static_cast<char *>(qrn_alloc(state, at, 1));
  state->work.clsraw = static_cast<char *>(qrn_alloc(state, rawat, 1));
}

void qrn_opt_psdata(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  // A PSMODEL statement takes precedence, so qrn_opt_nodes must have run; qrn_opt_model gives the
  // warning that PSDATA is ignored.
  if (!qrn_flag(main, qrn_flag_psdata) || state->run.modelnode != nullptr) return;
  state->model.psdata = 1;
  if (qrn_slot(main, qrn_slot_treatvar) == nullptr) {
    const qrn_flagplace at(main, qrn_flag_psdata);
    qvmsg(kCat, msg_psdata_no_treatvar);
    qvfail(qvrc_usrerr, 0);
    return;
  }
  state->input.treatlist = qrn_copylist(state, qrn_vars(main, qrn_slot_treatvar), qrn_count(main, qrn_slot_treatvar));
  if (qrn_slot(main, qrn_slot_psdata_ps) != nullptr) {
    // With both score variables given, PS is used and LPS is only mentioned in a message.
    if (qrn_slot(main, qrn_slot_psdata_lps) != nullptr) qvmsg(kCat, msg_psdata_ps_over_lps);
    state->model.pssource = qrn_stat_ps;
    state->model.pslist = qrn_copylist(state, qrn_vars(main, qrn_slot_psdata_ps), qrn_count(main, qrn_slot_psdata_ps));
  } else if (qrn_slot(main, qrn_slot_psdata_lps) == nullptr) {
    const qrn_flagplace at(main, qrn_flag_psdata);
    qvmsg(kCat, msg_psdata_no_scores);
    qvfail(qvrc_usrerr, 0);
  } else {
    state->model.pssource = qrn_stat_lps;
    state->model.pslist =
        qrn_copylist(state, qrn_vars(main, qrn_slot_psdata_lps), qrn_count(main, qrn_slot_psdata_lps));
  }
  treated_level(state, main);
}

void qrn_opt_numlist(qrn_state *state) {
  const qvstmt *main = state->run.mainnode;
  // A pssource other than 0 means that the scores come from PSDATA, so the continuous variables
  // are read only without it. qrn_opt_psdata must therefore run first.
  if (state->model.pssource == 0) {
    // nmodelnum stays at the count from this slot, while nnum grows below when further variables
    // are appended.
    state->model.nmodelnum = state->model.nnum = qrn_count(main, qrn_slot_continuous);
    state->model.numlist = qrn_copylist(state, qrn_vars(main, qrn_slot_continuous), state->model.nnum);
  }
  const int32_t nmah = qrn_count(main, qrn_slot_mahvar);
  const int32_t nassess = qrn_count(main, qrn_slot_assessvar);
  if (nmah == 0 && nassess == 0) return;

  // Room for the case where nothing is a duplicate. With 1 2 in the list, 2 5 and then 5 8 make it
  // 1 2 5 8.
  int32_t *list = qrn_ints(state, state->model.nnum + nmah + nassess);
  int32_t n = state->model.nnum;
  if (n > 0) std::memcpy(list, state->model.numlist, sizeof(int32_t) * static_cast<size_t>(n));
  const int32_t *mah = qrn_vars(main, qrn_slot_mahvar);
  for (int32_t i = 0; i < nmah; ++i) {
    if (qrn_find(list, n, mah[i]) < 0) list[n++] = mah[i];
  }
  const int32_t *assess = qrn_vars(main, qrn_slot_assessvar);
  for (int32_t i = 0; i < nassess; ++i) {
    const int32_t v = assess[i];
    // CLASS variables do not belong in the numeric list. They are passed over before the type
    // test, so a character CLASS variable raises no error.
    if (qrn_find(list, n, v) >= 0 || qrn_find(state->input.clslist, state->input.ncls, v) >= 0) continue;
    const qvvardesc *d = qrn_desc(state, v);
    if (d != nullptr && d->type == qvvar_char) {
      const qrn_place at(main, qrn_slot_assessvar, i);
      qvmsg(kCat, msg_assess_variable_character, static_cast<int32_t>(d->namelen), d->name);
      qvfail(qvrc_usrerr, 0);
      continue;
    }
    list[n++] = v;
  }
  state->model.numlist = list;
  state->model.nnum = n;
}

void qrn_opt_model(qrn_state *state) {
  const qvstmt *model = state->run.modelnode;
  // The PSDATA case has its treatment variable and treated level from qrn_opt_psdata, so this part
  // fills them only for a model.
  if (model != nullptr) {
    state->input.treatlist =
        qrn_copylist(state, qrn_vars(model, qrn_slot_treatvar), qrn_count(model, qrn_slot_treatvar));
    treated_level(state, model);
    state->input.nweight = qrn_count(model, qrn_slot_model_weight);
    state->input.weightlist = qrn_copylist(state, qrn_vars(model, qrn_slot_model_weight), state->input.nweight);
  }
  const bool psdata = qrn_flag(state->run.mainnode, qrn_flag_psdata);
  if (model == nullptr && !psdata) {
    qvmsg(kCat, msg_no_score_statement);
    qvfail(qvrc_usrerr, 0);
    return;
  }
  if (model != nullptr && psdata) {
    const qrn_flagplace at(state->run.mainnode, qrn_flag_psdata);
    qvmsg(kCat, msg_psdata_ignored_for_psmodel);
    qrn_warned(state);
  }
  const int32_t treatment = state->input.treatlist != nullptr ? state->input.treatlist[0] : 0;
  // The position in clslist, so the CLASS list from qrn_opt_varlists must be there. A treatment
  // number of 0 is not found and ends in the same error as a variable outside CLASS.
  state->input.treatindex = qrn_find(state->input.clslist, state->input.ncls, treatment);
  if (state->input.ncls == 0 || state->input.treatindex < 0) {
    const qrn_place at(model != nullptr ? model : state->run.mainnode, qrn_slot_treatvar, 0);
    qvmsg(kCat, msg_treatment_not_in_class);
    qvfail(qvrc_usrerr, 0);
    return;
  }
  std::memset(state->input.treatname, ' ', sizeof state->input.treatname);
  int32_t length = 0;
  const char *name = qrn_varname(state, treatment, &length);
  if (length > static_cast<int32_t>(sizeof state->input.treatname)) length = sizeof state->input.treatname;
  std::memcpy(state->input.treatname, name, static_cast<size_t>(length));
  state->input.treatnamelen = static_cast<int16_t>(length);
}

// Prepares the design context and record from what the earlier steps stored, so it follows those
// for the data sets, variable lists and model. The record is part of the state and the context
// points at it, so the state must not move afterwards.
void qrn_opt_design(qrn_state *state) {
  zdesctx &ctx = state->group.desctx;
  auto *src = static_cast<zdssrc *>(qrn_alloc(state, 1, sizeof(zdssrc)));
  src->dataset = state->input.inds;
  src->pool = state->run.pool2;
  ctx.src = src;
  if (state->input.nfreq != 0) {
    ctx.freqvar = static_cast<zcontvar *>(qrn_alloc(state, 1, sizeof(zcontvar)));
    ctx.freqvar->desc = qrn_desc(state, state->input.freqlist[0]);
  }
  if (state->input.nweight != 0) {
    ctx.wgtvars = static_cast<zcontvar *>(qrn_alloc(state, 1, sizeof(zcontvar)));
    ctx.wgtvars->desc = qrn_desc(state, state->input.weightlist[0]);
  }
  std::memset(&state->model.desinfo, 0, sizeof state->model.desinfo);
  ctx.design = &state->model.desinfo;
  state->model.desinfo.widthrule = -1;
  // zdes_nostd makes zobslev leave the continuous values as read, without centre and half range.
  state->model.desinfo.flags |= zdes_noordnote | zdes_nostd;
  if (state->model.psdata == 0) {
    // The variables of the main node, then the effects of the model with an intercept.
    zdesign(&state->model.desinfo, state->input.inds, qrn_slot_continuous, qrn_slot_class, state->run.modelnode, -1, 0,
            0);
    // The flag is in place before the second call adds the effects, and it later makes zobslev
    // skip the combination rows.
    state->model.desinfo.flags |= zdes_fullrank;
    zdesign(&state->model.desinfo, state->input.inds, -1, -1, state->run.modelnode, qrn_slot_model_effects, 0, 1);
  } else {
    zdesign(&state->model.desinfo, state->input.inds, qrn_slot_continuous, qrn_slot_class, state->run.mainnode, -1, 0,
            0);
  }
}

}  // extern "C"
