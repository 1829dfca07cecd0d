/*
 * Sizes the work-file records and keeps each observation's design row in one of two forms: dense
 * doubles, or a run count followed by runs of equal values. Every row function tests
 * group->designruns, where zero or less means dense, so it must not change between laying out the
 * view and using its records. qrn_lreg_view comes first, then the caller fills the row buffer and
 * qrn_lreg_put_row packs it. Compact rows share work->designrow as scratch, for writing and for
 * unpacking.
 */
#include "analysis/lregview.h"

#include <cstring>

#include "design/step/rowpack.h"
#include "numeric/kernels.h"
#include "state/runpool.h"

extern "C" {

int32_t qrn_lreg_forced_form = 0;

void qrn_record_counts(const qrn_input *input, const qrn_model *model, const qrn_weights *weights,
                       const qrn_balance *balance, const qrn_statvec *vec, qrn_reccounts *c) {
  std::memset(c, 0, sizeof *c);
  c->nnum = model->nnum;
  c->nid = input->nid;
  c->idtextlen = weights->idtextlen;
  c->ncls = input->ncls;
  c->nclsnum = input->nclsnum;
  // The entry after the last class variable holds the total, so the array needs ncls + 1 entries;
  // without class variables it is not read.
  c->fmtwidth = input->ncls > 0 ? input->clsoffsets[input->ncls] : 0;
  c->rawwidth = input->nclschar > 0 ? input->rawoffsets[input->nclschar] : 0;
  c->nexact = model->nexact;
  c->nclsind = balance->nclsdisp;
  c->ncov = vec->nvec;
  c->nstat = vec->veclen;
  c->voutslots = qrn_vout_fixed;
  c->trtslots = qrn_trt_fixed;
}

int32_t qrn_lreg_runs(const qrn_model *model) {
  const int64_t width = model->desinfo.ncols;
  const int64_t runs = zrowrunbound(&model->desinfo);
  // A count of 8 bytes plus 16 per run. At 100 columns dense takes 800 bytes: 24 runs take 392 and
  // are chosen, 25 take 408 and stay dense.
  const int64_t compact = 8 + 16 * runs, dense = 8 * width;
  if (runs <= 0 || runs > width || qrn_lreg_forced_form < 0) return 0;
  if (qrn_lreg_forced_form == 0 && 2 * compact > dense) return 0;
  return static_cast<int32_t>(runs);
}

int32_t qrn_lreg_view(const qrn_reccounts *counts, int32_t designwidth, const qrn_group *group, qrn_work *work,
                      qrn_run *run) {
  qrn_reclayout l;
  qrn_lreg_layout(counts, designwidth, group->designruns, &l);
  uint8_t *buffer = work->lregview.buffer;
  // The buffer only grows, but the view is bound again below even when it is kept, since the block
  // offsets follow the new layout.
  if (buffer == nullptr || work->lregcap < l.length) {
    buffer = static_cast<uint8_t *>(qrn_run_alloc(run, l.length, 1));
    if (buffer == nullptr) return 1;
    work->lregcap = l.length;
  }
  if (group->designruns > 0 && (work->designrow == nullptr || work->designrowcap < designwidth)) {
    work->designrow = static_cast<double *>(qrn_run_alloc(run, designwidth > 0 ? designwidth : 1, sizeof(double)));
    if (work->designrow == nullptr) return 1;
    work->designrowcap = designwidth;
  }
  qrn_view_bind(&work->lregview, &l, buffer);
  return 0;
}

double *qrn_lreg_row_buffer(const qrn_group *group, qrn_work *work) {
  if (group->designruns > 0) return work->designrow;
  return reinterpret_cast<double *>(work->lregview.block[qrn_lregb_design]);
}

void qrn_lreg_put_row(const qrn_group *group, qrn_work *work) {
  if (group->designruns <= 0) return;
  uint8_t *block = work->lregview.block[qrn_lregb_design];
  zrowrun *runs = reinterpret_cast<zrowrun *>(block + 8);
  // The bound holds for every row the design makes; a row past it would be no row of it.
  const int32_t n = zrowpack(work->designrow, group->designwidth, runs, group->designruns);
  // The count is stored as a double in the block's first 8 bytes; both readers convert it back.
  const double count = n;
  std::memcpy(block, &count, sizeof count);
}

void qrn_lreg_dense_row(const qrn_group *group, const uint8_t *design, double *row) {
  if (group->designruns <= 0) {
    std::memcpy(row, design, sizeof(double) * static_cast<size_t>(group->designwidth));
    return;
  }
  double count;
  std::memcpy(&count, design, sizeof count);
  zrowunpack(reinterpret_cast<const zrowrun *>(design + 8), static_cast<int32_t>(count), row, group->designwidth);
}

double qrn_lreg_dot(const qrn_group *group, qrn_work *work, const uint8_t *design, const double *coef,
                    int32_t coef_finite) {
  const int32_t D = group->designwidth;
  if (group->designruns <= 0) return zddot(reinterpret_cast<const double *>(design), coef, D);
  double *row = work->designrow;
  // Zero times an infinity or NaN is NaN, so the skipped zeros would matter here. Unpacking
  // overwrites any row still waiting to be packed.
  if (!coef_finite) {
    qrn_lreg_dense_row(group, design, row);
    return zddot(row, coef, D);
  }
  // zddot's pairs of columns 2i and 2i+1, leaving out the products of zeros (numeric/sparse.h).
  double count;
  std::memcpy(&count, design, sizeof count);
  const auto *runs = reinterpret_cast<const zrowrun *>(design + 8);
  double s = 0.0;
  int32_t pending = -1;  // an even column whose pair partner may follow
  double pending_product = 0.0;
  for (int32_t r = 0; r < static_cast<int32_t>(count); ++r) {
    for (int32_t j = runs[r].col; j < runs[r].col + runs[r].len; ++j) {
      const double p = runs[r].value * coef[j];
      // Adding a pair's sum first keeps zddot's rounding. For columns 2 to 4, products 2 and 3
      // join s together and 4 waits, possibly for column 5 in the next run.
      if (pending >= 0 && j == pending + 1) {
        s += pending_product + p;
        pending = -1;
        continue;
      }
      if (pending >= 0) s += pending_product;
      pending = -1;
      if ((j & 1) == 0) {
        pending = j;
        pending_product = p;
      } else {
        s += p;
      }
    }
  }
  if (pending >= 0) s += pending_product;
  return s;
}

}  // extern "C"
