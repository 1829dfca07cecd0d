// The last steps of option processing: the output manager, the input record map that moves
// each observation into the state, the record views of the work files, the output data set,
// the work files themselves, and the label and value widths of the option tables.
#include <cstring>
#include <initializer_list>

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

// Widens a column to fit a message text and never narrows it, so calls can come in any order once
// the width has a starting value.
void longer(int32_t *width, int32_t number) { *width = zmax(*width, qrn_msglen(kCat, number)); }

uint8_t *view_buffer(qrn_state *state, const qrn_reclayout &l) {
  return static_cast<uint8_t *>(qrn_alloc(state, l.length, 1));
}

// Lays out and binds the four record views from one set of counts. The counts are changed between
// the layouts, so the order matters: a change made for one record carries over to the next unless
// it is set again.
void record_views(qrn_state *state) {
  qrn_reccounts c;
  qrn_record_counts(&state->input, &state->model, &state->weights, &state->balance, &state->statvec, &c);

  qrn_reclayout l;
  qrn_data_layout(&c, &l);
  qrn_view_bind(&state->work.dataview, &l, view_buffer(state, l));
  // The last pad bytes of the record are filled with blanks through the view, which therefore has
  // to be bound first.
  if (l.pad > 0) std::memset(state->work.dataview.buffer + l.length - l.pad, ' ', l.pad);

  // Without strata the slots end just before the stratum slot, which keeps the record shorter.
  // offset1 is still set below, so it may be used only when nstrata is not 0.
  if (state->stratify.nstrata == 0) c.voutslots = qrn_vout_stratum;
  qrn_vout_layout(&c, &l);
  qrn_view_bind(&state->work.voutview, &l, view_buffer(state, l));
  state->work.voutview.offset1 = 8 * qrn_vout_stratum;
  state->work.voutview.offset2 = l.blockoff[qrn_voutb_stats];

  // The treated and control records carry the statistics vector only for the phases that read
  // it there: the plots of units and, on the treated side, the Mahalanobis distance.
  const bool plots = qrn_split_read(&state->balance, &state->graphs, &state->group, 1);
  // The conditional operator binds more loosely than ||, so the whole condition selects between
  // veclen and 0. A Mahalanobis match without unit plots keeps the vector here, while the control
  // record further down drops it.
  c.nstat = plots || (state->group.matching != 0 && state->match.stat == qrn_stat_mah) ? state->statvec.veclen : 0;
  // Without unit plots the treated record is cut short, and where it is cut depends on
  // randomorder, so qrn_opt_order must have run before.
  if (!plots) c.trtslots = state->streams.randomorder != 0 ? qrn_trt_freq : qrn_trt_randkey;
  qrn_trt_layout(&c, &l);
  qrn_view_bind(&state->work.trtview, &l, view_buffer(state, l));
  // The treated view gets a second buffer of the same record length.
  state->work.trtview.buffer2 = view_buffer(state, l);
  state->work.trtview.offset1 = l.blockoff[qrn_trtb_stats];

  // Set again because the count used for the treated records may include the vector for the
  // Mahalanobis distance alone.
  c.nstat = plots ? state->statvec.veclen : 0;
  qrn_cntl_layout(&c, &l);
  qrn_view_bind(&state->work.cntlview, &l, view_buffer(state, l));
  state->work.cntlview.offset1 = l.blockoff[qrn_cntlb_stats];
}

// Gives the map the address in the state where each variable's value is delivered. The target
// arrays must be allocated before this runs and must not move afterwards.
void map_variables(qrn_state *state) {
  void *map = state->work.recmap;
  if (state->input.nfreq) qvmapvar(map, state->input.freqlist[0], 0, &state->work.freqvalue, 8, qvmap_num, 0, 0);
  if (state->input.nweight) qvmapvar(map, state->input.weightlist[0], 0, &state->work.weightvalue, 8, qvmap_num, 0, 0);
  if (state->model.pssource != 0) qvmapvar(map, state->model.pslist[0], 0, &state->work.psvalue, 8, qvmap_num, 0, 0);
  for (int32_t i = 0; i < state->model.nnum; ++i) {
    qvmapvar(map, state->model.numlist[i], 0, &state->work.numdata[i], 8, qvmap_num, 0, 0);
  }
  // Classification variables are mapped here by formatted value, into one shared buffer at their
  // own offsets. The two loops that follow map them again unformatted, the numeric ones as numbers
  // and the character ones as raw text.
  for (int32_t i = 0; i < state->input.ncls; ++i) {
    qvmapvar(map, state->input.clslist[i], 0, state->work.clsfmt + state->input.clsoffsets[i],
             state->input.clswidths[i], qvmap_formatted, 0, 0);
  }
  for (int32_t i = 0; i < state->input.nclsnum; ++i) {
    qvmapvar(map, state->input.clsnumlist[i], 0, &state->work.clsnumdata[i], 8, qvmap_num, 0, 0);
  }
  for (int32_t i = 0; i < state->input.nclschar; ++i) {
    qvmapvar(map, state->input.clscharlist[i], 0, state->work.clsraw + state->input.rawoffsets[i],
             state->input.rawlengths[i], qvmap_raw, 0, 0);
  }
  for (int32_t i = 0; i < state->input.nid; ++i) {
    // Type 1 marks an ID variable kept as a number; the others are kept as formatted text at their
    // offset in a shared buffer.
    if (state->weights.idtypes[i] == 1) {
      qvmapvar(map, state->input.idlist[i], 0, &state->weights.idnum1[i], 8, qvmap_num, 0, 0);
    } else {
      qvmapvar(map, state->input.idlist[i], 0, state->weights.idtext1 + state->weights.idoffsets[i],
               state->weights.idwidths[i], qvmap_formatted, 0, 0);
    }
  }
}

}  // namespace

extern "C" {

// Reads matchgiven and nstrata, so the MATCH and STRATA steps must come first. It restarts
// optwidth from 0, so it must also precede qrn_opt_weight_width, which only widens it.
void qrn_opt_sample_widths(qrn_state *state) {
  // The widths of the texts the tables print in their Obs column.
  state->output.optwidth = 0;
  longer(&state->output.optwidth, txt_all);
  longer(&state->output.optwidth, txt_region);
  if (state->match.matchgiven) longer(&state->output.optwidth, txt_matched);
  if (state->stratify.nstrata != 0) {
    state->output.optwidth2 = qrn_msglen(kCat, txt_strata_weighted);
    state->output.optwidth = zmax(state->output.optwidth, state->output.optwidth2);
  }
}

void qrn_opt_weight_width(qrn_state *state) {
  if (state->weights.wgtcode == qrn_wgt_match || state->weights.wgtcode == qrn_wgt_matchate)
    longer(&state->output.optwidth, txt_weighted_matched);
  if (state->weights.wgtcode == qrn_wgt_ate || state->weights.wgtcode == qrn_wgt_att)
    longer(&state->output.optwidth, txt_weighted);
  // The text is kept in row_sample, so the width is cut to the size of that field, however long
  // the messages are.
  const int32_t room = static_cast<int32_t>(sizeof state->output.charslots.row_sample);
  if (state->output.optwidth > room) state->output.optwidth = room;
}

void qrn_opt_outmgr(qrn_state *state) {
  state->output.outmgrif = qvoutmgr();
  qvitem create[5] = {item(qvattr_system, qvkind_text), item(qvattr_objkind, qvkind_text),
                      item(qvattr_result, qvkind_handle), item(qvattr_msgset, qvkind_int),
                      item(qvattr_mgrflag, qvkind_flag)};
  // The texts are passed with an explicit length: 3 for "vyx" and 7 for "manager".
  create[0].count = 3;
  create[0].data = "vyx";
  create[1].count = 7;
  create[1].data = "manager";
  create[3].value.i32 = kCat;
  create[4].value.f.flag = 1;
  if (state->output.outmgrif != nullptr) {
    const uint32_t st = objsend(state->output.outmgrif, nullptr, qvsel_create, 5, create);
    if (qvst_failed(st)) chkobjrc(st);
  }
  // The create call delivers the new manager through the third item. The null test comes
  // afterwards because chkobjrc may return after a failed call.
  state->output.outmgr = create[2].value.handle;
  if (state->output.outmgr == nullptr) return;  // a tolerated refusal: nothing is delivered

  qvitem label[2] = {item(qvattr_seq, qvkind_int), item(qvattr_proclabel, qvkind_string)};
  label[0].value.i32 = -1;
  label[1].value.handle = qvstrmsg(qvcat_labels, qvlabel_procedure);
  const uint32_t st = objsend(state->output.outmgr, nullptr, qvsel_setlabel, 2, label);
  if (qvst_failed(st)) chkobjrc(st);
}

// The value arrays and record views are set up before the map is built, because map_variables
// passes the addresses of numdata and clsnumdata elements. The output data set is defined last.
void qrn_opt_record(qrn_state *state) {
  qvdsprep(state->input.inds);
  state->mah.covidentity = qrn_flag(state->run.mainnode, qrn_flag_covidentity) ? 1 : 0;
  state->work.numdata = qrn_doubles(state, state->model.nnum);
  state->work.clsnumdata = qrn_doubles(state, state->input.nclsnum);
  record_views(state);

  // Classification variables count twice because they are mapped both formatted and unformatted.
  // One ID, two classification, one frequency and three numeric variables give 1 + 4 + 1 + 3 = 9.
  const int32_t nmapped = state->input.nid + 2 * state->input.ncls + state->input.nfreq + state->input.nweight +
                          state->model.nnum + (state->model.pssource != 0 ? 1 : 0);
  if (qvmapnew(state->input.inds, nmapped, &state->work.recmap) != 0) {
    qvfail(qvrc_dsfail, 0);
    return;
  }
  map_variables(state);
  qvmapdone(state->work.recmap);
  const int32_t word = static_cast<int32_t>(qvdsinfo(state->input.inds, qvdsinfo_status, nullptr));
  // The mask keeps the sign bit and the low 22 bits, which together must equal exactly 1; bits 22
  // to 30 are ignored. So 0x00400001 passes, while 0 fails and is handed on as the return code.
  if ((static_cast<uint32_t>(word) & 0x803fffffu) != 1) qvfail(word, 0);

  if (state->input.outds != nullptr && qrn_define_outdata(state) != 0) qvfail(qvrc_dsfail, 0);
}

void qrn_opt_workfiles(qrn_state *state) {
  qvufdesc desc;
  std::memset(&desc, 0, sizeof desc);
  // These names are fixed fields of 8 characters, padded with blanks and copied without a
  // terminator.
  std::memcpy(desc.library, "WORK    ", 8);
  desc.memberlen = 8;
  std::memcpy(desc.membertype, "UTILITY ", 8);
  desc.flags = 0x80000008u;
  // The files beyond the basic ones are opened only for the CDF plot. qrn_opt_plots can still
  // clear plotcdf, so it has to run before this step.
  const int32_t count = state->graphs.plotcdf ? qrn_uf_count : qrn_uf_basic;
  for (int32_t i = 0; i < count; ++i) {
    // One descriptor serves all the files and only the member name changes. Entry i of the name
    // table belongs to uf[i], so both must keep the same order.
    std::memcpy(desc.member, qrn_workfile_names[i], 8);
    if (qvufopen(&state->work.uf[i], &desc) < 0) {
      qvmsg(kCat, msg_work_file_not_opened);
      qvfail(qvrc_optfail, 0);
    }
  }
}

void qrn_opt_info_widths(qrn_state *state) {
  // DataInfo: the longest label of its rows, and of its text values (at most 32).
  int32_t w = 0;
  const int32_t labels[] = {txt_input_data_set,     txt_treatment_variable, txt_treated_group,    txt_all_obs_treated,
                            txt_all_obs_control,    txt_support_region,     txt_lower_ps_support, txt_upper_ps_support,
                            txt_region_obs_treated, txt_region_obs_control};
  for (int32_t n : labels) longer(&w, n);
  if (state->input.outds != nullptr) longer(&w, txt_output_data_set);
  if (state->stratify.nstrata != 0) longer(&w, txt_number_of_strata);
  state->output.infowidth = w;
  int32_t v = zmax(state->input.indsname.len, state->input.treatnamelen);
  if (state->input.outds != nullptr) v = zmax(v, state->input.outdsname.len);
  v = zmax(v, state->input.labels[4].len);
  // The region code is itself a message number, so it can be measured directly as text.
  v = zmax(v, qrn_msglen(kCat, state->support.region));
  state->output.infovalwidth = v > 32 ? 32 : v;
  state->output.infolabels = static_cast<char *>(qrn_alloc(state, state->output.infowidth, 1));

  // Without matching, matchwidth, matchvalwidth and matchlabels are not set here, so they may be
  // read only when matchgiven is 1.
  if (!state->match.matchgiven) return;
  // MatchInfo: the labels of the rows the options give, and the option texts as values.
  w = 0;
  longer(&w, txt_distance_metric);
  if (state->match.stat == qrn_stat_mah) longer(&w, txt_covariance_matrix);
  longer(&w, txt_matching_method);
  if (state->match.method == qrn_method_optimal) {
    if (state->match.optform == qrn_opt_fixed) longer(&w, txt_controls_per_treated);
    if (state->match.optform == qrn_opt_varratio) {
      longer(&w, txt_max_controls_per_treated);
      longer(&w, txt_min_controls_per_treated);
    }
    if (state->match.optform == qrn_opt_full) {
      longer(&w, txt_max_controls_per_treated);
      longer(&w, txt_max_treated_per_control);
    }
  } else {
    longer(&w, txt_controls_per_treated);
    if (state->match.method == qrn_method_greedy) {
      longer(&w, txt_treated_order);
      if (state->streams.randomorder) longer(&w, txt_random_seed);
    }
  }
  // The caliper row names the scale the caliper is measured on, which for a Mahalanobis match is
  // chosen apart from the distance.
  if (state->match.caliperon) longer(&w, state->match.calscale == qrn_stat_ps ? txt_caliper_ps : txt_caliper_lps);
  for (const int32_t n :
       {txt_matched_sets, txt_matched_obs_treated, txt_matched_obs_control, txt_total_absolute_difference})
    longer(&w, n);
  if (state->match.method == qrn_method_optimal) longer(&w, txt_arcs_held);
  state->output.matchwidth = w;

  // The codes for distance, covariance, form, method and order are message numbers too. Optimal
  // matching is described by its form, the other methods by the method itself.
  v = qrn_msglen(kCat, state->match.stat);
  if (state->match.stat == qrn_stat_mah) longer(&v, state->mah.cov);
  longer(&v, state->match.method == qrn_method_optimal ? state->match.optform : state->match.method);
  if (state->match.method == qrn_method_greedy) longer(&v, state->streams.order);
  // The width is held between 12 and 32: a longest text of 9 gives 12, and one of 40 gives 32.
  state->output.matchvalwidth = v < 12 ? 12 : (v > 32 ? 32 : v);
  state->output.matchlabels = static_cast<char *>(qrn_alloc(state, state->output.matchwidth, 1));
}

}  // extern "C"
