// The last steps of option processing: the output manager, the input record map that moves
// each observation into the state, the record views of the work files, the output data set,
// the work files themselves, and the label and value widths of the option tables.
#include <cstring>

#include "analysis/lregview.h"
#include "analysis/scoresort.h"
#include "base/items.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "frame/optsteps.h"
#include "frame/outdata.h"
#include "host/failure.h"
#include "host/files.h"
#include "state/optsupport.h"
#include "statement_names.h"

namespace {

void longer(int32_t *width, int32_t number) { *width = zmax(*width, qrn_msglen(kCat, number)); }

uint8_t *view_buffer(qrn_state *state, const qrn_reclayout &l) {
  return static_cast<uint8_t *>(qrn_alloc(state, l.length, 1));
}

void record_views(qrn_state *state) {
  qrn_reccounts c;
  qrn_record_counts(state, &c);

  qrn_reclayout l;
  qrn_data_layout(&c, &l);
  qrn_view_bind(&state->dataview, &l, view_buffer(state, l));
  if (l.pad > 0) std::memset(state->dataview.buffer + l.length - l.pad, ' ', l.pad);

  if (state->nstrata == 0) c.voutslots = qrn_vout_stratum;
  qrn_vout_layout(&c, &l);
  qrn_view_bind(&state->voutview, &l, view_buffer(state, l));
  state->voutview.offset1 = 8 * qrn_vout_stratum;
  state->voutview.offset2 = l.blockoff[qrn_voutb_stats];

  // The treated and control records carry the statistics vector only for the phases that read
  // it there: the plots of units and, on the treated side, the Mahalanobis distance.
  const bool plots = qrn_split_read(state, 1);
  c.nstat = plots || (state->matching != 0 && state->stat == qrn_stat_mah) ? state->veclen : 0;
  if (!plots) c.trtslots = state->randomorder != 0 ? qrn_trt_freq : qrn_trt_randkey;
  qrn_trt_layout(&c, &l);
  qrn_view_bind(&state->trtview, &l, view_buffer(state, l));
  state->trtview.buffer2 = view_buffer(state, l);
  state->trtview.offset1 = l.blockoff[qrn_trtb_stats];

  c.nstat = plots ? state->veclen : 0;
  qrn_cntl_layout(&c, &l);
  qrn_view_bind(&state->cntlview, &l, view_buffer(state, l));
  state->cntlview.offset1 = l.blockoff[qrn_cntlb_stats];
}

void map_variables(qrn_state *state) {
  void *map = state->recmap;
  if (state->nfreq) qvmapvar(map, state->freqlist[0], 0, &state->freqvalue, 8, qvmap_num, 0, 0);
  if (state->nweight) qvmapvar(map, state->weightlist[0], 0, &state->weightvalue, 8, qvmap_num, 0, 0);
  if (state->pssource != 0) qvmapvar(map, state->pslist[0], 0, &state->psvalue, 8, qvmap_num, 0, 0);
  for (int32_t i = 0; i < state->nnum; ++i) {
    qvmapvar(map, state->numlist[i], 0, &state->numdata[i], 8, qvmap_num, 0, 0);
  }
  for (int32_t i = 0; i < state->ncls; ++i) {
    qvmapvar(map, state->clslist[i], 0, state->clsfmt + state->clsoffsets[i], state->clswidths[i], qvmap_formatted, 0,
             0);
  }
  for (int32_t i = 0; i < state->nclsnum; ++i) {
    qvmapvar(map, state->clsnumlist[i], 0, &state->clsnumdata[i], 8, qvmap_num, 0, 0);
  }
  for (int32_t i = 0; i < state->nclschar; ++i) {
    qvmapvar(map, state->clscharlist[i], 0, state->clsraw + state->rawoffsets[i], state->rawlengths[i], qvmap_raw, 0,
             0);
  }
  for (int32_t i = 0; i < state->nid; ++i) {
    if (state->idtypes[i] == 1) {
      qvmapvar(map, state->idlist[i], 0, &state->idnum1[i], 8, qvmap_num, 0, 0);
    } else {
      qvmapvar(map, state->idlist[i], 0, state->idtext1 + state->idoffsets[i], state->idwidths[i], qvmap_formatted, 0,
               0);
    }
  }
}

}  // namespace

extern "C" {

void qrn_opt_sample_widths(qrn_state *state) {
  // The widths of the texts the tables print in their Obs column.
  state->optwidth = 0;
  longer(&state->optwidth, 58);
  longer(&state->optwidth, 61);
  if (state->matchgiven) longer(&state->optwidth, 64);
  if (state->nstrata != 0) {
    state->optwidth2 = qrn_msglen(kCat, 66);
    state->optwidth = zmax(state->optwidth, state->optwidth2);
  }
}

void qrn_opt_weight_width(qrn_state *state) {
  if (state->wgtcode == qrn_wgt_match || state->wgtcode == qrn_wgt_matchate) longer(&state->optwidth, 72);
  if (state->wgtcode == qrn_wgt_ate || state->wgtcode == qrn_wgt_att) longer(&state->optwidth, 69);
  const int32_t room = static_cast<int32_t>(sizeof state->charslots.row_sample);
  if (state->optwidth > room) state->optwidth = room;
}

void qrn_opt_outmgr(qrn_state *state) {
  state->outmgrif = qvoutmgr();
  qvitem create[5] = {item(qvattr_system, qvkind_text), item(qvattr_objkind, qvkind_text),
                      item(qvattr_result, qvkind_handle), item(qvattr_msgset, qvkind_int),
                      item(qvattr_mgrflag, qvkind_flag)};
  create[0].count = 3;
  create[0].data = "vyx";
  create[1].count = 7;
  create[1].data = "manager";
  create[3].value.i32 = kCat;
  create[4].value.f.flag = 1;
  if (state->outmgrif != nullptr) {
    const uint32_t st = objsend(state->outmgrif, nullptr, qvsel_create, 5, create);
    if (qvst_failed(st)) chkobjrc(st);
  }
  state->outmgr = create[2].value.handle;
  if (state->outmgr == nullptr) return;  // a tolerated refusal: nothing is delivered

  qvitem label[2] = {item(qvattr_seq, qvkind_int), item(qvattr_proclabel, qvkind_string)};
  label[0].value.i32 = -1;
  label[1].value.handle = qvstrmsg(0, 1);
  const uint32_t st = objsend(state->outmgr, nullptr, qvsel_setlabel, 2, label);
  if (qvst_failed(st)) chkobjrc(st);
}

void qrn_opt_record(qrn_state *state) {
  qvdsprep(state->inds);
  state->covidentity = qrn_flag(state->mainnode, qrn_flag_covidentity) ? 1 : 0;
  state->numdata = qrn_doubles(state, state->nnum);
  state->clsnumdata = qrn_doubles(state, state->nclsnum);
  record_views(state);

  const int32_t nmapped =
      state->nid + 2 * state->ncls + state->nfreq + state->nweight + state->nnum + (state->pssource != 0 ? 1 : 0);
  if (qvmapnew(state->inds, nmapped, &state->recmap) != 0) {
    qvfail(qvrc_dsfail, 0);
    return;
  }
  map_variables(state);
  qvmapdone(state->recmap);
  const int32_t word = static_cast<int32_t>(qvdsinfo(state->inds, qvdsinfo_status, nullptr));
  if ((static_cast<uint32_t>(word) & 0x803fffffu) != 1) qvfail(word, 0);

  if (state->outds != nullptr && qrn_define_outdata(state) != 0) qvfail(qvrc_dsfail, 0);
}

void qrn_opt_workfiles(qrn_state *state) {
  qvufdesc desc;
  std::memset(&desc, 0, sizeof desc);
  std::memcpy(desc.library, "WORK    ", 8);
  desc.memberlen = 8;
  std::memcpy(desc.membertype, "UTILITY ", 8);
  desc.flags = 0x80000008u;
  const int32_t count = state->plotcdf ? qrn_uf_count : qrn_uf_basic;
  for (int32_t i = 0; i < count; ++i) {
    std::memcpy(desc.member, qrn_workfile_names[i], 8);
    if (qvufopen(&state->uf[i], &desc) < 0) {
      qvmsg(kCat, msg_work_file_not_opened);
      qvfail(qvrc_optfail, 0);
    }
  }
}

void qrn_opt_info_widths(qrn_state *state) {
  // DataInfo: the longest label of its rows, and of its text values (at most 32).
  int32_t w = 0;
  const int32_t labels[] = {36, 38, 39, 41, 42, 50, 51, 52, 55, 56};
  for (int32_t n : labels) longer(&w, n);
  if (state->outds != nullptr) longer(&w, 37);
  if (state->nstrata != 0) longer(&w, 40);
  state->infowidth = w;
  int32_t v = zmax(state->indsname.len, state->treatnamelen);
  if (state->outds != nullptr) v = zmax(v, state->outdsname.len);
  v = zmax(v, state->labels[4].len);
  v = zmax(v, qrn_msglen(kCat, state->region));
  state->infovalwidth = v > 32 ? 32 : v;
  state->infolabels = static_cast<char *>(qrn_alloc(state, state->infowidth, 1));

  if (!state->matchgiven) return;
  // MatchInfo: the labels of the rows the options give, and the option texts as values.
  w = 0;
  longer(&w, 99);
  if (state->stat == qrn_stat_mah) longer(&w, 103);
  longer(&w, 108);
  if (state->method == qrn_method_optimal) {
    if (state->optform == qrn_opt_fixed) longer(&w, 115);
    if (state->optform == qrn_opt_varratio) {
      longer(&w, 116);
      longer(&w, 117);
    }
    if (state->optform == qrn_opt_full) {
      longer(&w, 116);
      longer(&w, 118);
    }
  } else {
    longer(&w, 115);
    if (state->method == qrn_method_greedy) {
      longer(&w, 127);
      if (state->randomorder) longer(&w, 132);
    }
  }
  if (state->caliperon) longer(&w, state->calscale == qrn_stat_ps ? 119 : 120);
  for (int32_t n = 133; n <= 136; ++n) longer(&w, n);
  if (state->method == qrn_method_optimal) longer(&w, 137);
  state->matchwidth = w;

  v = qrn_msglen(kCat, state->stat);
  if (state->stat == qrn_stat_mah) longer(&v, state->mah.cov);
  longer(&v, state->method == qrn_method_optimal ? state->optform : state->method);
  if (state->method == qrn_method_greedy) longer(&v, state->order);
  state->matchvalwidth = v < 12 ? 12 : (v > 32 ? 32 : v);
  state->matchlabels = static_cast<char *>(qrn_alloc(state, state->matchwidth, 1));
}

}  // extern "C"
