/*
 * Walks the entries a balance table displays and turns each into table rows through callbacks. For
 * each entry that is kept, a label goes into the output record's single row_var slot and then the
 * visitor runs, so a visitor must use the label before it returns. The table driver binds the
 * output, sends the continuous values, then the classes, and finishes the table. Separate helpers
 * choose and label the sample rows.
 */
#include "report/balancerows.h"

#include <algorithm>
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "report/classlabel.h"
#include "report/tablesend.h"
#include "state/codes.h"
#include "state/inputvars.h"
#include "state/vecslots.h"

namespace {

void name_into_row(const qrn_input *input, qrn_output *out, int32_t varnum) {
  char *row = out->charslots.row_var;
  std::memset(row, ' ', sizeof out->charslots.row_var);
  int32_t length = 0;
  const char *name = qrn_input_varname(input, varnum, &length);
  // The copy adds no terminator: the blanks set above pad a short name and are all that remains
  // when no name is found.
  if (name != nullptr) std::memcpy(row, name, static_cast<size_t>(std::min(length, qrn_row_name_max)));
}

void class_label_into_row(const qrn_input *input, const qrn_balance *balance, qrn_output *out, int32_t k) {
  std::memset(out->charslots.row_var, ' ', sizeof out->charslots.row_var);
  qrn_class_label(input, balance, k, out->charslots.row_var, sizeof out->charslots.row_var);
}

void label_into_row(qrn_output *out, int32_t message) {
  std::memset(out->charslots.row_var, ' ', sizeof out->charslots.row_var);
  qvmsgfmt(out->charslots.row_var, sizeof out->charslots.row_var, kCat, message);
}

}  // namespace

extern "C" {

void qrn_each_display_value(const qrn_input *input, const qrn_balance *balance, const qrn_statvec *vec,
                            const qrn_group *group, qrn_output *output, void (*visit)(void *, int32_t), void *context) {
  if (balance->psshown > 0 && !group->stat_excl[qrn_vec_ps_slot(vec)]) {
    label_into_row(output, txt_ps_row);
    visit(context, qrn_vec_ps_slot(vec));
  }
  if (balance->lpsshown && !group->stat_excl[qrn_vec_lps_slot(vec)]) {
    label_into_row(output, txt_lps_row);
    visit(context, qrn_vec_lps_slot(vec));
  }
  // The two lists run in parallel: contdispindex gives the statistics slot, used for the exclusion
  // test and the visitor, and contdisplist the variable number, used for the name.
  for (int32_t i = 0; i < balance->ncontdisp; ++i) {
    const int32_t j = balance->contdispindex[i];
    if (group->stat_excl[j]) continue;
    name_into_row(input, output, balance->contdisplist[i]);
    visit(context, j);
  }
}

void qrn_each_display_class(const qrn_input *input, const qrn_balance *balance, const qrn_group *group,
                            qrn_output *output, void (*visit)(void *, int32_t), void *context) {
  // A null clsbin yields no class rows. The visitor gets the position c in the class display list,
  // not a statistics slot.
  for (int32_t c = 0; c < balance->nclsdisp && group->clsbin != nullptr; ++c) {
    if (!group->clsbin[c]) continue;
    class_label_into_row(input, balance, output, c);
    visit(context, c);
  }
}

// The visitors' context points to this call's own copy of recs, so they must not keep it after the
// table ends.
void qrn_balance_table(void *table, const char *name, bool level_labels, void (*value_rows)(void *, int32_t),
                       void (*class_rows)(void *, int32_t), qrn_balancerecs recs) {
  const qrn_lblbuf *labels = level_labels ? recs.input->labels : nullptr;
  qrn_tbl_bind(recs.output, table, name, level_labels ? "_TrtLevel" : nullptr, labels,
               level_labels ? "_CntlLevel" : nullptr, level_labels ? &labels[1] : nullptr);
  qrn_each_display_value(recs.input, recs.balance, recs.vec, recs.group, recs.output, value_rows, &recs);
  qrn_each_display_class(recs.input, recs.balance, recs.group, recs.output, class_rows, &recs);
  qrn_tbl_finish(recs.output, table);
}

int32_t qrn_weighted_label(const qrn_matchopts *match, const qrn_weights *weights, const qrn_group *group) {
  const int32_t n = group->strata;
  const int32_t wgt = weights->wgtcode;
  // With no weights and 5 formed strata the row shows, provided matching was not requested or the
  // group has it, and the label falls through to the strata one.
  const bool shown =
      (wgt != qrn_wgt_none || n > 0) && (!match->matchgiven || group->matching) && (n == 0 || group->strataformed);
  if (!shown) return 0;
  if (wgt == qrn_wgt_match || wgt == qrn_wgt_matchate) return txt_weighted_matched;
  if (wgt == qrn_wgt_ate || wgt == qrn_wgt_att) return txt_weighted;
  return txt_strata_weighted;
}

int32_t qrn_sample_rows(const qrn_matchopts *match, const qrn_weights *weights, const qrn_group *group,
                        qrn_samplerow *rows) {
  int32_t n = 0;
  // Block numbers stay fixed while rows close up: weights without matching give blocks 0, 1, 3 and
  // a count of 3.
  rows[n++] = {0, txt_all};
  rows[n++] = {1, txt_region};
  if (group->matching) rows[n++] = {2, txt_matched};
  if (const int32_t w = qrn_weighted_label(match, weights, group); w != 0) rows[n++] = {3, w};
  return n;
}

void qrn_sample_label(qrn_output *output, int32_t message) {
  std::memset(output->charslots.row_sample, ' ', sizeof output->charslots.row_sample);
  qvmsgfmt(output->charslots.row_sample, 32, kCat, message);
}

}  // extern "C"
