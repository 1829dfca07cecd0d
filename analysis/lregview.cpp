#include "analysis/lregview.h"

#include <cstring>

#include "state/optsupport.h"

extern "C" {

void qrn_record_counts(const qrn_state *state, qrn_reccounts *c) {
  std::memset(c, 0, sizeof *c);
  c->nnum = state->nnum;
  c->nid = state->nid;
  c->idtextlen = state->idtextlen;
  c->ncls = state->ncls;
  c->nclsnum = state->nclsnum;
  c->fmtwidth = state->ncls > 0 ? state->clsoffsets[state->ncls] : 0;
  c->rawwidth = state->nclschar > 0 ? state->rawoffsets[state->nclschar] : 0;
  c->nexact = state->nexact;
  c->nclsind = state->nclsdisp;
  c->ncov = state->nvec;
  c->nstat = state->veclen;
  c->voutslots = qrn_vout_fixed;
  c->trtslots = qrn_trt_fixed;
}

int32_t qrn_lreg_view(qrn_state *state, int32_t designwidth) {
  qrn_reccounts c;
  qrn_record_counts(state, &c);
  qrn_reclayout l;
  qrn_lreg_layout(&c, designwidth, &l);
  uint8_t *buffer = state->lregview.buffer;
  if (buffer == nullptr || state->lregcap < l.length) {
    buffer = static_cast<uint8_t *>(qrn_alloc(state, l.length, 1));
    if (buffer == nullptr) return 1;
    state->lregcap = l.length;
  }
  qrn_view_bind(&state->lregview, &l, buffer);
  return 0;
}

}  // extern "C"
