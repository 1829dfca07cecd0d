/*
 * Computes where the fields of the work-file records lie and points record views at them. A layout
 * function starts a builder behind the fixed slots, adds its blocks in record order and ends with
 * finish, which rounds the length up; qrn_view_bind then turns the layout and a buffer into
 * pointers.
 */
#include "state/workrec.h"

#include <cstring>

#include "base/invariant.h"

namespace {

struct LayoutBuilder {
  qrn_reclayout *l;
  uint32_t at;

  LayoutBuilder(qrn_reclayout *layout, int32_t nslots) : l(layout), at(8u * static_cast<uint32_t>(nslots)) {
    QRN_INVARIANT(nslots >= 0 && nslots <= qrn_view_maxslots);
    std::memset(l, 0, sizeof *l);
    l->nslots = nslots;
  }
  void block(int32_t index, int64_t bytes) {
    QRN_INVARIANT(index >= 0 && index < qrn_view_maxblocks);
    QRN_INVARIANT(bytes <= UINT32_MAX - at);  // the record's length is held in 32 bits
    // A size of 0 or less gives an absent block: it keeps the current offset with length 0, and
    // qrn_view_bind makes its pointer null.
    const uint32_t n = bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
    l->blockoff[index] = at;
    l->blocklen[index] = n;
    at += n;
    if (index + 1 > l->nblocks) l->nblocks = index + 1;
  }
  void finish() {
    // The outer remainder spares a record that is already aligned: at = 45 gets 3 bytes, at = 48
    // gets (8 - 0) % 8 = 0.
    l->pad = (8 - at % 8) % 8;
    l->length = at + l->pad;
  }
};

int64_t slots(int32_t n) { return 8 * static_cast<int64_t>(n); }

}  // namespace

extern "C" {

const char qrn_workfile_names[qrn_uf_count][9] = {
    "QRNSKIP ", "QRNDATA ", "QRNLREG ", "QRNVOUT ", "QRNTREAT", "QRNCNTL ", "QRNTEMP ",
    "QRNCDFT ", "QRNCDFC ", "QRNCDFB ", "QRNTMTRT", "QRNTMCNT", "QRNTMSTR",
};

void qrn_data_layout(const qrn_reccounts *c, qrn_reclayout *l) {
  LayoutBuilder b(l, qrn_data_fixed);
  b.block(qrn_datab_num, slots(c->nnum));
  b.block(qrn_datab_idnum, c->nid > 0 ? slots(c->nid) : 0);
  b.block(qrn_datab_idtext, c->nid > 0 ? c->idtextlen : 0);
  b.block(qrn_datab_clsnum, c->ncls > 0 ? slots(c->nclsnum) : 0);
  b.block(qrn_datab_clsfmt, c->ncls > 0 ? c->fmtwidth : 0);
  b.block(qrn_datab_clsraw, c->rawwidth);
  b.finish();  // the only record whose blocks can end off an 8-byte boundary
}

void qrn_lreg_layout(const qrn_reccounts *c, int32_t designwidth, int32_t designruns, qrn_reclayout *l) {
  LayoutBuilder b(l, qrn_lreg_fixed);
  // A run takes two slots and the run count one: 3 runs need 1 + 2 * 3 = 7 slots, 56 bytes.
  b.block(qrn_lregb_design, designruns > 0 ? slots(1 + 2 * designruns) : slots(designwidth));
  b.block(qrn_lregb_exact, slots(c->nexact));
  b.block(qrn_lregb_clsind, slots(c->nclsind));
  b.block(qrn_lregb_cov, slots(c->ncov));
  b.block(qrn_lregb_idnum, c->nid > 0 ? slots(c->nid) : 0);
  b.block(qrn_lregb_idtext, c->nid > 0 ? c->idtextlen : 0);
  b.finish();
}

void qrn_vout_layout(const qrn_reccounts *c, qrn_reclayout *l) {
  // Without STRATA the record has 12 fixed slots and its blocks start at byte 96, with STRATA 13
  // and byte 104.
  LayoutBuilder b(l, c->voutslots);
  b.block(qrn_voutb_exact, slots(c->nexact));
  b.block(qrn_voutb_clsind, slots(c->nclsind));
  b.block(qrn_voutb_stats, slots(c->nstat));
  b.block(qrn_voutb_idnum, c->nid > 0 ? slots(c->nid) : 0);
  b.block(qrn_voutb_idtext, c->nid > 0 ? c->idtextlen : 0);
  b.finish();
}

void qrn_trt_layout(const qrn_reccounts *c, qrn_reclayout *l) {
  LayoutBuilder b(l, c->trtslots);
  b.block(qrn_trtb_exact, slots(c->nexact));
  b.block(qrn_trtb_stats, slots(c->nstat));
  b.finish();
}

void qrn_cntl_layout(const qrn_reccounts *c, qrn_reclayout *l) {
  LayoutBuilder b(l, qrn_cntl_fixed);
  b.block(qrn_cntlb_stats, slots(c->nstat));
  b.finish();
}

// A null buffer still sets the length and the pad but leaves the pointers null. offset1, offset2
// and buffer2 are not touched here, so they stay the caller's to set.
void qrn_view_bind(qrn_recview *view, const qrn_reclayout *l, uint8_t *buffer) {
  view->length = l->length;
  view->pad = l->pad;
  view->buffer = buffer;
  for (int32_t i = 0; i < qrn_view_maxslots; ++i) {
    view->slot[i] = i < l->nslots && buffer != nullptr ? reinterpret_cast<double *>(buffer + 8 * i) : nullptr;
  }
  for (int32_t i = 0; i < qrn_view_maxblocks; ++i) {
    view->block[i] = i < l->nblocks && l->blocklen[i] > 0 && buffer != nullptr ? buffer + l->blockoff[i] : nullptr;
  }
}

}  // extern "C"
