#include "report/balancerows.h"

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "report/classlabel.h"
#include "state/optsupport.h"
#include "state/scoreslots.h"

namespace {

void name_into_row(qrn_state *s, int32_t varnum) {
  char *row = s->output.charslots.row_var;
  std::memset(row, ' ', sizeof s->output.charslots.row_var);
  int32_t length = 0;
  const char *name = qrn_varname(s, varnum, &length);
  if (name != nullptr) std::memcpy(row, name, static_cast<size_t>(std::min(length, qrn_row_name_max)));
}

void class_label_into_row(qrn_state *s, int32_t k) {
  std::memset(s->output.charslots.row_var, ' ', sizeof s->output.charslots.row_var);
  qrn_class_label(s, k, s->output.charslots.row_var, sizeof s->output.charslots.row_var);
}

void label_into_row(qrn_state *s, int32_t message) {
  std::memset(s->output.charslots.row_var, ' ', sizeof s->output.charslots.row_var);
  qvmsgfmt(s->output.charslots.row_var, sizeof s->output.charslots.row_var, kCat, message);
}

}  // namespace

extern "C" {

void qrn_each_display_value(qrn_state *s, void (*visit)(qrn_state *, int32_t, void *), void *context) {
  if (s->balance.psshown > 0 && !s->group.stat_excl[qrn_ps_slot(s)]) {
    label_into_row(s, 82);
    visit(s, qrn_ps_slot(s), context);
  }
  if (s->balance.lpsshown && !s->group.stat_excl[qrn_lps_slot(s)]) {
    label_into_row(s, 83);
    visit(s, qrn_lps_slot(s), context);
  }
  for (int32_t i = 0; i < s->balance.ncontdisp; ++i) {
    const int32_t j = s->balance.contdispindex[i];
    if (s->group.stat_excl[j]) continue;
    name_into_row(s, s->balance.contdisplist[i]);
    visit(s, j, context);
  }
}

void qrn_each_display_class(qrn_state *s, void (*visit)(qrn_state *, int32_t, void *), void *context) {
  for (int32_t c = 0; c < s->balance.nclsdisp && s->group.clsbin != nullptr; ++c) {
    if (!s->group.clsbin[c]) continue;
    class_label_into_row(s, c);
    visit(s, c, context);
  }
}

int32_t qrn_weighted_label(const qrn_state *s) {
  const int32_t n = s->group.strata;
  const bool shown = (s->weights.wgtcode != qrn_wgt_none || n > 0) && (!s->match.matchgiven || s->group.matching) &&
                     (n == 0 || s->group.strataformed);
  if (!shown) return 0;
  if (s->weights.wgtcode == qrn_wgt_match || s->weights.wgtcode == qrn_wgt_matchate) return 72;
  if (s->weights.wgtcode == qrn_wgt_ate || s->weights.wgtcode == qrn_wgt_att) return 69;
  return 66;
}

int32_t qrn_sample_rows(const qrn_state *s, qrn_samplerow *rows) {
  int32_t n = 0;
  rows[n++] = {0, 58};
  rows[n++] = {1, 61};
  if (s->group.matching) rows[n++] = {2, 64};
  if (const int32_t w = qrn_weighted_label(s); w != 0) rows[n++] = {3, w};
  return n;
}

void qrn_sample_label(qrn_state *s, int32_t message) {
  std::memset(s->output.charslots.row_sample, ' ', sizeof s->output.charslots.row_sample);
  qvmsgfmt(s->output.charslots.row_sample, 32, kCat, message);
}

}  // extern "C"
