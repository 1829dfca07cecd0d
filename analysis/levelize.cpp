// The levelization phase of a BY group: scales of the numeric variables, the design prepared
// on the group's levels through the QRNDATA callbacks, the treated level and the labels, and
// one QRNLREG record per used observation with its design row. QRNDATA is read for the last
// time then.
#include <cmath>
#include <cstring>

#include "analysis/data_notes.h"
#include "analysis/fit_separation.h"
#include "analysis/fit_size.h"
#include "analysis/levelize.h"
#include "analysis/levelize_rows.h"
#include "analysis/lregview.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "base/team.h"
#include "design/step/desprep.h"
#include "design/step/desrow.h"
#include "design/step/obslev.h"
#include "host/files.h"
#include "host/missing.h"
#include "state/blockread.h"
#include "state/runpool.h"

namespace {

// The phase's records, for its steps.
struct Records {
  const qrn_weights *weights;
  const qrn_statvec *statvec;
  qrn_input *input;
  qrn_model *model;
  qrn_balance *balance;
  qrn_work *work;
  qrn_group *group;
  qrn_output *output;
  qrn_run *run;
};

int32_t stop(qrn_run *run, int32_t message) {
  qvmsg(kCat, message);
  run->status = zmax(run->status, 112);
  return 1;
}

void put_value(uint8_t *block, int32_t i, double v) { std::memcpy(block + 8 * i, &v, 8); }

// A quarter of each variable's range, which the read phase kept as it wrote QRNDATA, or 1 when
// the range is negligible or there was none.
void scales(const qrn_model *model, qrn_group *group) {
  for (int32_t i = 0; i < model->nnum; ++i) {
    const double lo = group->nummin[i], hi = group->nummax[i];
    const double scale = 0.25 * (hi - lo);
    group->numscale[i] = scale <= 1e-5 * std::fmax(std::fabs(lo), std::fabs(hi)) ? 1.0 : scale;
  }
}

int32_t prepare_design(qrn_datafeed *feed, qrn_model *model, qrn_group *group, qrn_run *run) {
  zdesctx &ctx = group->desctx;
  zdesinfo &d = model->desinfo;
  ctx.owner = feed;
  ctx.rewind = qrn_data_rewind;
  ctx.next = qrn_data_next;
  ctx.fetch = qrn_data_supply;
  for (int32_t i = 0; i < d.nclass; ++i) d.classes[i].nlevels = 0;
  for (int32_t i = 0; i < d.nvars; ++i) d.vars[i].range = 0;
  d.flags |= zdes_nonames;
  const int32_t rc = zdesprep(&ctx);
  // A worker thread's failure was logged; the serial rerun does not make it a clean step.
  if (d.severity >= 1012) run->status = zmax(run->status, 4);
  return rc != 0 ? stop(run, msg_model_not_fitted) : 0;
}

int32_t levelize(const Records &s) {
  scales(s.model, s.group);
  qrn_datafeed feed{s.input, s.model, s.work, s.group, s.run};
  if (prepare_design(&feed, s.model, s.group, s.run) != 0) return 1;
  if (s.model->desinfo.classes[s.input->treatindex].nlevels != 2) {
    stop(s.run, msg_treatment_not_two_levels);
    qrn_note_treatment_levels(s.input, s.model);
    return 1;
  }
  if (qrn_treated_level(s.model, s.input, s.group, s.run) != 0) return 1;
  qrn_warn_identifiers(s.input, s.model, s.group, s.run);
  qrn_group_labels(s.input, s.output, s.run);
  if (s.balance->nclsdisp > 0 && s.group->clsbin == nullptr) s.group->clsbin = qrn_run_ints(s.run, s.balance->nclsdisp);
  qrn_binary_covariates(s.model, s.balance, s.group, s.run);

  qrn_data_rewind(&s.group->desctx);
  qvufreset(s.work->uf[qrn_uf_lreg], -2);
  s.group->designwidth = s.model->desinfo.ncols;
  s.group->designruns = qrn_lreg_runs(s.model);
  qrn_reccounts counts;
  qrn_record_counts(s.input, s.model, s.weights, s.balance, s.statvec, &counts);
  if (qrn_lreg_view(&counts, s.group->designwidth, s.group, s.work, s.run) != 0) return 1;
  for (int32_t k = 0; k < s.balance->nclsdisp; ++k)
    put_value(s.work->lregview.block[qrn_lregb_clsind], k, standard_missing());

  s.group->ntrtrec = s.group->nctlrec = 0;
  s.group->ftrt = s.group->fctl = 0;
  qrn_level_groups_clear(s.model, s.input, s.group, s.run);
  zdesctx &ctx = s.group->desctx;
  double *row = qrn_lreg_row_buffer(s.group, s.work);
  // The records go to QRNLREG a block at a time, one host call per block.
  qrn_recwriter lreg;
  if (qrn_blockwrite_open(s.run, &lreg, s.work->uf[qrn_uf_lreg], s.work->lregview.length) != 0) return 1;
  ctx.rewind(&ctx);
  // QRNDATA's last read: its memory goes back as the records are done, and it is emptied after.
  if (s.group->datablocks != nullptr) s.group->datablocks->last = 1;
  const qrn_lregsources sources{s.weights, s.statvec, s.input, s.model, s.balance, s.work, s.group, s.run};
  const int32_t members = qrn_lreg_rows_members(zteamallowed(), s.group->nused);
  if (qrn_lreg_rows_team(&sources, members) == 0) {
    while (ctx.next(&ctx) == 1) {
      double weight = 0.0, freq = 0.0;
      zobslev(&ctx, nullptr, &weight, &freq);
      zdesrow(&ctx, ctx.contvals, ctx.levidx, row);
      qrn_lreg_put_row(s.group, s.work);
      qrn_lreg_fill(&sources, &s.work->dataview, &s.work->lregview, ctx.levidx, weight, freq);
      qrn_lreg_count(s.group, &s.work->lregview, s.work->lregview.buffer);
      qrn_level_groups_add(s.model, s.group, ctx.levidx, *s.work->lregview.slot[qrn_lreg_treat] > 0.5, weight * freq);
      qrn_recwriter_put(&lreg, s.work->lregview.buffer);
    }
  }
  qrn_blockwrite_close(s.run, &lreg);
  qvufreset(s.work->uf[qrn_uf_data], qvuf_empty);
  if (s.group->ntrtrec < 2) return stop(s.run, msg_too_few_treated);
  if (s.group->nctlrec < 2) return stop(s.run, msg_too_few_controls);
  return 0;
}

}  // namespace

extern "C" int32_t qrn_levelize(const qrn_weights *weights, const qrn_statvec *statvec, qrn_input *input,
                                qrn_model *model, qrn_balance *balance, qrn_work *work, qrn_group *group,
                                qrn_output *output, qrn_run *run) {
  const int32_t rc = levelize({weights, statvec, input, model, balance, work, group, output, run});
  group->desctx.owner = nullptr;  // the feed was the phase's own
  return rc;
}
