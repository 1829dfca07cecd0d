#include "analysis/lregview.h"

#include <cstring>

#include "design/step/rowpack.h"
#include "numeric/kernels.h"
#include "state/optsupport.h"

extern "C" {

int32_t qrn_lreg_forced_form = 0;

void qrn_record_counts(const qrn_state *state, qrn_reccounts *c) {
  std::memset(c, 0, sizeof *c);
  c->nnum = state->model.nnum;
  c->nid = state->input.nid;
  c->idtextlen = state->weights.idtextlen;
  c->ncls = state->input.ncls;
  c->nclsnum = state->input.nclsnum;
  c->fmtwidth = state->input.ncls > 0 ? state->input.clsoffsets[state->input.ncls] : 0;
  c->rawwidth = state->input.nclschar > 0 ? state->input.rawoffsets[state->input.nclschar] : 0;
  c->nexact = state->model.nexact;
  c->nclsind = state->balance.nclsdisp;
  c->ncov = state->statvec.nvec;
  c->nstat = state->statvec.veclen;
  c->voutslots = qrn_vout_fixed;
  c->trtslots = qrn_trt_fixed;
}

int32_t qrn_lreg_runs(const qrn_state *state) {
  const int64_t width = state->model.desinfo.ncols;
  const int64_t runs = zrowrunbound(&state->model.desinfo);
  const int64_t compact = 8 + 16 * runs, dense = 8 * width;
  if (runs <= 0 || runs > width || qrn_lreg_forced_form < 0) return 0;
  if (qrn_lreg_forced_form == 0 && 2 * compact > dense) return 0;
  return static_cast<int32_t>(runs);
}

int32_t qrn_lreg_view(qrn_state *state, int32_t designwidth) {
  qrn_reccounts c;
  qrn_record_counts(state, &c);
  qrn_reclayout l;
  qrn_lreg_layout(&c, designwidth, state->group.designruns, &l);
  uint8_t *buffer = state->work.lregview.buffer;
  if (buffer == nullptr || state->work.lregcap < l.length) {
    buffer = static_cast<uint8_t *>(qrn_alloc(state, l.length, 1));
    if (buffer == nullptr) return 1;
    state->work.lregcap = l.length;
  }
  if (state->group.designruns > 0 && (state->work.designrow == nullptr || state->work.designrowcap < designwidth)) {
    state->work.designrow = static_cast<double *>(qrn_alloc(state, designwidth > 0 ? designwidth : 1, sizeof(double)));
    if (state->work.designrow == nullptr) return 1;
    state->work.designrowcap = designwidth;
  }
  qrn_view_bind(&state->work.lregview, &l, buffer);
  return 0;
}

double *qrn_lreg_row_buffer(qrn_state *state) {
  if (state->group.designruns > 0) return state->work.designrow;
  return reinterpret_cast<double *>(state->work.lregview.block[qrn_lregb_design]);
}

void qrn_lreg_put_row(qrn_state *state) {
  if (state->group.designruns <= 0) return;
  uint8_t *block = state->work.lregview.block[qrn_lregb_design];
  zrowrun *runs = reinterpret_cast<zrowrun *>(block + 8);
  // The bound holds for every row the design makes; a row past it would be no row of it.
  const int32_t n = zrowpack(state->work.designrow, state->group.designwidth, runs, state->group.designruns);
  const double count = n;
  std::memcpy(block, &count, sizeof count);
}

void qrn_lreg_dense_row(const qrn_state *state, const uint8_t *design, double *row) {
  if (state->group.designruns <= 0) {
    std::memcpy(row, design, sizeof(double) * static_cast<size_t>(state->group.designwidth));
    return;
  }
  double count;
  std::memcpy(&count, design, sizeof count);
  zrowunpack(reinterpret_cast<const zrowrun *>(design + 8), static_cast<int32_t>(count), row, state->group.designwidth);
}

double qrn_lreg_dot(const qrn_state *state, const uint8_t *design, const double *coef, int32_t coef_finite) {
  const int32_t D = state->group.designwidth;
  if (state->group.designruns <= 0) return zddot(reinterpret_cast<const double *>(design), coef, D);
  double *row = state->work.designrow;
  if (!coef_finite) {
    qrn_lreg_dense_row(state, design, row);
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
