// The treated level of the group, the treated and control labels the tables and plots show,
// and the displayed CLASS covariates that have two levels.
#include <cstring>

#include "analysis/data_notes.h"
#include "analysis/levelize.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "base/text.h"
#include "state/optnodes.h"
#include "state/runpool.h"
#include "statement_names.h"

namespace {

// Level i of a CLASS entry, left-justified in a label buffer cut to width characters.
void level_text(const zclsvar &c, int32_t i, int32_t width, qrn_lblbuf *out) {
  std::memset(out->text, ' ', sizeof out->text);
  // Neither the caller's width nor the stored level's width may be exceeded, as the copy below is
  // not NUL-bounded.
  const int32_t w = width < c.width ? width : c.width;
  std::memcpy(out->text, c.levels[i], static_cast<size_t>(w));
  int32_t len = 0;
  zjustify(out->text, w, 'l', &len, nullptr);
  out->len = static_cast<int16_t>(len);
}

// One group label: the fixed text's length decides how much of the level fits in 256.
void label(const qrn_input *input, qrn_lblbuf *out, const qrn_lblbuf &level, int32_t namelen, int32_t levlen,
           int32_t fixedmsg, int32_t warnmsg, int32_t labelmsg, qrn_run *run) {
  const int32_t fixed = qrn_msglen(kCat, fixedmsg);
  // Eight bytes of the 256 are held back. Fixed text of 20, a name of 32 and a level of 200 come
  // to 260, so the level is cut to 248 - 20 - 32 = 196.
  if (namelen + levlen + fixed + 8 > 256) {
    levlen = 248 - fixed - namelen;
    qvmsg(kCat, warnmsg, 248 - fixed);
    qrn_run_warned(run);
  }
  std::memset(out->text, ' ', sizeof out->text);
  qvmsgfmt(out->text, sizeof out->text, kCat, labelmsg, namelen, input->treatname, levlen, level.text);
  out->len = static_cast<int16_t>(zlenblank(out->text, sizeof out->text));
}

// Without TREATED=, the level taken as treated is named, in the first group and again in a
// group that takes another, with the TREATED= that takes the other level.
void note_default_treated(qrn_input *input, const zclsvar &t) {
  const qrn_lblbuf &treated = input->labels[4], &control = input->labels[5];
  qrn_lblbuf &noted = input->treatednoted;
  const bool same =
      noted.len == treated.len && std::memcmp(noted.text, treated.text, static_cast<size_t>(noted.len)) == 0;
  // An empty noted text means nothing has been reported yet; later groups with the same treated
  // level stay silent.
  if (noted.len > 0 && same) return;
  qvmsg(kCat, msg_default_treated_level, static_cast<int32_t>(treated.len), treated.text,
        static_cast<int32_t>(t.desc->namelen), t.desc->name, static_cast<int32_t>(control.len), control.text);
  noted = treated;
}

}  // namespace

extern "C" {

// Settles which of the treatment's two levels is the treated one and leaves the level texts in
// labels[4] and labels[5], where qrn_group_labels expects them. The treatment must have exactly
// two levels here, since the control is found as 1 - treatedidx.
int32_t qrn_treated_level(const qrn_model *model, qrn_input *input, qrn_group *group, qrn_run *run) {
  const zclsvar &t = model->desinfo.classes[input->treatindex];
  qrn_lblbuf &treated = input->labels[4], &control = input->labels[5];
  group->treatedidx = -1;
  // A treatedsel of 1 means labels[4] already holds the requested level text, to be looked up in
  // this group. Otherwise 0 picks the first level and other values the second.
  if (input->treatedsel != 1) {
    group->treatedidx = input->treatedsel == 0 ? 0 : 1;
    level_text(t, group->treatedidx, sizeof treated.text, &treated);
    level_text(t, 1 - group->treatedidx, sizeof control.text, &control);
    if (!input->treatedgiven) note_default_treated(input, t);
    return 0;
  }
  for (int32_t i = 0; i < 2 && group->treatedidx < 0; ++i) {
    qrn_lblbuf level;
    level_text(t, i, sizeof level.text, &level);
    if (level.len == treated.len && qvnamecmp(level.text, treated.text, level.len) == 0) group->treatedidx = i;
  }
  // The requested level does not occur in this group. The nonzero return tells the caller that no
  // control label was set, and zmax keeps a higher status already recorded.
  if (group->treatedidx < 0) {
    const qrn_place at(run->modelnode != nullptr ? run->modelnode : run->mainnode, qrn_slot_treatedtext);
    qvmsg(kCat, msg_treated_level_absent, static_cast<int32_t>(treated.len), treated.text);
    qrn_note_treatment_levels(input, model);
    run->status = zmax(run->status, 112);
    return 1;
  }
  level_text(t, 1 - group->treatedidx, sizeof control.text, &control);
  return 0;
}

// Fits the treatment name and the longer level into the common column room, then builds the
// finished labels in labels[0] and labels[1] from the raw levels in labels[4] and labels[5].
void qrn_group_labels(qrn_input *input, qrn_output *output, qrn_run *run) {
  const int32_t room = run->colwidth1 + run->colwidth2;  // 12 + 18: name and level in 30
  int32_t nl = input->treatnamelen, tl = input->labels[4].len, cl = input->labels[5].len;
  int32_t m = tl > cl ? tl : cl;
  // The name gives way first, but only down to colwidth1, and the levels get what is left. With
  // room for 30, a name of 16 and a level of 20 become 12 and 18; a name of 8 and a level of 25
  // become 8 and 22.
  if (nl + m > room) {
    nl = nl < run->colwidth1 ? nl : run->colwidth1;
    if (m + nl > room) m = room - nl;
  }
  // m starts as the longer of the two lengths, so a level exceeds it only if the room ran out; the
  // shorter level may still fit uncut.
  if (tl > m) {
    tl = m;
    qvmsg(kCat, msg_treated_level_shortened, m);
    qrn_run_warned(run);
  }
  if (cl > m) {
    cl = m;
    qvmsg(kCat, msg_control_level_shortened, m);
    qrn_run_warned(run);
  }
  label(input, &input->labels[0], input->labels[4], nl, tl, txt_treated, msg_treated_level_shortened, txt_treated_level,
        run);
  label(input, &input->labels[1], input->labels[5], nl, cl, txt_control, msg_control_level_shortened, txt_control_level,
        run);
  output->charslots.wid_treat = zmax(input->labels[0].len, input->labels[1].len);
}

// Flags the covariates that can be shown as one indicator. The strata statistics and differences
// test clsbin[k] before touching a covariate's class arrays, so the flags must be set for the
// group before those run.
void qrn_binary_covariates(const qrn_model *model, qrn_balance *balance, qrn_group *group, qrn_run *run) {
  group->nclsbin = 0;
  for (int32_t k = 0; k < balance->nclsdisp; ++k) {
    const zclsvar &c = model->desinfo.classes[balance->clsdispindex[k]];
    // Cleared first, so a covariate that had two levels in an earlier group does not stay flagged;
    // the warning does not stop the others.
    group->clsbin[k] = 0;
    if (c.nlevels != 2) {
      qvmsg(kCat, msg_covariate_not_two_levels, static_cast<int32_t>(c.desc->namelen), c.desc->name);
      qrn_run_warned(run);
      continue;
    }
    group->clsbin[k] = 1;
    ++group->nclsbin;
    level_text(c, 0, qrn_row_level_max, &balance->clslabels1[k]);
    level_text(c, 1, qrn_row_level_max, &balance->clslabels2[k]);
    // Only the length is set: the width needed by the longer of the two level texts.
    balance->clslabels3[k].len = zmax(balance->clslabels1[k].len, balance->clslabels2[k].len);
  }
}

}  // extern "C"
