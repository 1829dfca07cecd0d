/*
 * Keeps a byte of group flags per level of each CLASS main effect while records are levelized,
 * then warns of levels seen in one group only. The clear must come before a BY group's adds: it
 * lays the followed variables' levels end to end in group->levelgroups and puts each one's start
 * in group->levelat. The adds and the warnings find their bytes through those starts, and skip the
 * levels when levelat is null.
 */
#include "analysis/fit_separation.h"

#include <cstring>

#include "analysis/data_notes.h"
#include "base/messages.h"
#include "base/services.h"
#include "state/runpool.h"

namespace {

constexpr uint8_t kTreated = 1, kControl = 2;
constexpr int32_t kLevelsShown = 10;

// A CLASS variable that is an effect of its own: its levels' indicators are in the model's
// span whatever the coding, so a level of one group separates the groups.
bool main_effect(const zdesinfo &d, int32_t cls) {
  for (int32_t e = 0; e < d.neffects; ++e) {
    const zeffect &f = d.effects[e];
    if (f.ncont == 0 && f.ncefm == 0 && f.nnest == 0 && f.nclsm == 1 && f.clsm[0] == cls) return true;
  }
  return false;
}

// The levels of one CLASS variable that hold one group only, in one warning.
void warn_levels(const zclsvar &c, const uint8_t *seen, uint8_t group, qrn_run *run) {
  qrn_itemlist list{};
  list.shown = kLevelsShown;
  for (int32_t i = 0; i < c.nlevels; ++i) {
    // Equality, not a bit test: 3 means both groups were seen and 0 that no weighted record
    // reached the level, and neither is reported.
    if (seen[i] == group) qrn_list_add(&list, c.levels[i], c.width);
  }
  if (list.count == 0) return;
  const bool treated = group == kTreated;
  const int32_t count = list.count, namelen = static_cast<int32_t>(c.desc->namelen);
  const int32_t len = qrn_list_end(&list);
  if (count == 1) {
    qvmsg(kCat, treated ? msg_level_only_treated : msg_level_only_controls, len, list.text, namelen, c.desc->name);
  } else {
    qvmsg(kCat, treated ? msg_levels_only_treated : msg_levels_only_controls, count, namelen, c.desc->name, len,
          list.text);
  }
  qrn_run_warned(run);
}

}  // namespace

extern "C" {

void qrn_level_groups_clear(const qrn_model *model, const qrn_input *input, qrn_group *group, qrn_run *run) {
  const zdesinfo &d = model->desinfo;
  if (model->pssource != 0 || d.nclass == 0) return;
  if (group->levelat == nullptr) group->levelat = qrn_run_ints(run, d.nclass);
  int64_t total = 0;
  for (int32_t i = 0; i < d.nclass; ++i) {
    // The treatment variable is left out, since its own levels tell the groups apart by
    // definition.
    const bool kept = i != input->treatindex && d.classes[i].nlevels > 0 && main_effect(d, i);
    // With 3 levels kept, a variable skipped and 4 levels kept, the starts are 0, -1 and 3, and
    // total ends at 7.
    group->levelat[i] = kept ? static_cast<int32_t>(total) : -1;
    if (kept) total += d.classes[i].nlevels;
  }
  // Doubling the need lets somewhat larger later groups reuse the array; nothing is carried over,
  // as the flags are cleared below.
  if (total > group->levelcap) {
    group->levelgroups = static_cast<uint8_t *>(qrn_run_alloc(run, 2 * total, 1));
    group->levelcap = 2 * total;
  }
  if (total > 0) std::memset(group->levelgroups, 0, static_cast<size_t>(total));
}

void qrn_level_groups_add(const qrn_model *model, qrn_group *group, const int32_t *levels, bool treated,
                          double weight) {
  // The negated test also turns away a NaN weight.
  if (model->pssource != 0 || group->levelat == nullptr || !(weight > 0.0)) return;
  const int32_t n = model->desinfo.nclass;
  for (int32_t i = 0; i < n; ++i) {
    // A negative level index has no byte and is passed over. Level 2 of a variable starting at 3
    // sets its bit in byte 5.
    if (group->levelat[i] >= 0 && levels[i] >= 0)
      group->levelgroups[group->levelat[i] + levels[i]] |= treated ? kTreated : kControl;
  }
}

void qrn_warn_separation(const qrn_model *model, const qrn_group *group, int64_t extreme, qrn_run *run) {
  if (extreme > 0) {
    qvmsg(kCat, msg_scores_numerically_extreme, static_cast<int32_t>(extreme > INT32_MAX ? INT32_MAX : extreme));
    qrn_run_warned(run);
  }
  if (group->levelat == nullptr) return;
  const zdesinfo &d = model->desinfo;
  for (int32_t i = 0; i < d.nclass; ++i) {
    if (group->levelat[i] < 0) continue;
    const uint8_t *seen = group->levelgroups + group->levelat[i];
    warn_levels(d.classes[i], seen, kTreated, run);
    warn_levels(d.classes[i], seen, kControl, run);
  }
}

}  // extern "C"
