#include "analysis/scoresort.h"

#include <cstring>

#include "analysis/worksort.h"
#include "base/services.h"
#include "host/files.h"
#include "numeric/random.h"
#include "state/blockread.h"
#include "state/codes.h"

namespace {

void copy_block(uint8_t *to, const uint8_t *from, int64_t bytes) {
  if (to != nullptr && from != nullptr && bytes > 0) std::memcpy(to, from, static_cast<size_t>(bytes));
}

// The treated records into QRNTREAT and, when `controls`, the control records into QRNCNTL.
int32_t split(const qrn_model *model, const qrn_statvec *statvec, qrn_streams *streams, qrn_work *work,
              qrn_group *group, bool controls) {
  void *vout = work->uf[qrn_uf_vout], *trt = work->uf[qrn_uf_treat], *cntl = work->uf[qrn_uf_cntl];
  qvufreset(vout, qvuf_rewind);
  qvufreset(trt, qvuf_empty);
  qvufreset(cntl, qvuf_empty);
  const qrn_recview &v = work->voutview, &t = work->trtview, &c = work->cntlview;
  // The statistics go only where the layout has room for them (record_views).
  const int64_t statbytes = 8 * int64_t{statvec->veclen};
  const bool random = streams->order == qrn_order_random;
  double index = 0.0;
  for (int32_t r = 0; r < group->nused; ++r) {
    qrn_read_exact(vout, v.buffer, v.length);
    if (*v.slot[qrn_vout_treat] >= 0.5) {
      if (random) *t.slot[qrn_trt_randkey] = zranuni(&streams->randstate);
      *t.slot[qrn_trt_obs] = *v.slot[qrn_vout_obs];
      *t.slot[qrn_trt_ps] = *v.slot[qrn_vout_ps];
      *t.slot[qrn_trt_lps] = *v.slot[qrn_vout_lps];
      *t.slot[qrn_trt_status] = *v.slot[qrn_vout_status];
      if (t.slot[qrn_trt_freq] != nullptr) {  // only the plots of units read these
        *t.slot[qrn_trt_freq] = *v.slot[qrn_vout_freq];
        *t.slot[qrn_trt_atewgt] = *v.slot[qrn_vout_atewgt];
        *t.slot[qrn_trt_atestab] = *v.slot[qrn_vout_atestab];
        *t.slot[qrn_trt_attwgt] = *v.slot[qrn_vout_attwgt];
      }
      *t.slot[qrn_trt_ncontrols] = 0.0;
      *t.slot[qrn_trt_index] = index++;
      copy_block(t.block[qrn_trtb_exact], v.block[qrn_voutb_exact], 8 * int64_t{model->nexact});
      copy_block(t.block[qrn_trtb_stats], v.block[qrn_voutb_stats], statbytes);
      qvufwrite(trt, t.buffer, static_cast<int32_t>(t.length));
    } else if (controls) {
      *c.slot[qrn_cntl_status] = *v.slot[qrn_vout_status];
      *c.slot[qrn_cntl_ps] = *v.slot[qrn_vout_ps];
      *c.slot[qrn_cntl_lps] = *v.slot[qrn_vout_lps];
      *c.slot[qrn_cntl_freq] = *v.slot[qrn_vout_freq];
      *c.slot[qrn_cntl_atewgt] = *v.slot[qrn_vout_atewgt];
      *c.slot[qrn_cntl_atestab] = *v.slot[qrn_vout_atestab];
      *c.slot[qrn_cntl_attwgt] = *v.slot[qrn_vout_attwgt];
      *c.slot[qrn_cntl_ntreated] = 0.0;
      copy_block(c.block[qrn_cntlb_stats], v.block[qrn_voutb_stats], statbytes);
      qvufwrite(cntl, c.buffer, static_cast<int32_t>(c.length));
    }
  }
  group->splitcontrols = controls ? 1 : 0;
  return 0;
}

}  // namespace

extern "C" {

// Ties in PS keep observation order, so strata and nearest-control searches are reproducible.
int32_t qrn_sort_by_ps(const qrn_group *group, qrn_work *work, qrn_run *run) {
  const qrn_sortkey keys[2] = {{qrn_vout_ps, zsortfld_ascending}, {qrn_vout_obs, zsortfld_ascending}};
  return qrn_sort_in_place(run, work->uf[qrn_uf_vout], work->voutview, group->nused, keys, 2) ? 0 : 1;
}

int32_t qrn_sort_by_obs(const qrn_group *group, qrn_work *work, qrn_run *run) {
  const qrn_sortkey keys[1] = {{qrn_vout_obs, zsortfld_ascending}};
  return qrn_sort_in_place(run, work->uf[qrn_uf_vout], work->voutview, group->nused, keys, 1) ? 0 : 1;
}

bool qrn_split_read(const qrn_balance *balance, const qrn_graphs *graphs, const qrn_group *group, int32_t plots_only) {
  const bool plots =
      balance->assess != 0 && (graphs->plotbox || graphs->plotcloud || graphs->plotwgtcloud || graphs->plotcdf);
  return plots || (!plots_only && group->matching != 0);
}

// The records go to the two files only when a later phase reads them: the treated records for
// matching and the plots, the control records for the plots alone (matching keeps what it
// needs of the controls in its arrays).
int32_t qrn_split_groups(const qrn_model *model, const qrn_balance *balance, const qrn_graphs *graphs,
                         const qrn_statvec *statvec, qrn_streams *streams, qrn_work *work, qrn_group *group) {
  if (qrn_split_read(balance, graphs, group, 0))
    return split(model, statvec, streams, work, group, qrn_split_read(balance, graphs, group, 1));
  qvufreset(work->uf[qrn_uf_treat], qvuf_empty);
  qvufreset(work->uf[qrn_uf_cntl], qvuf_empty);
  group->splitcontrols = 0;
  return 0;
}

int32_t qrn_split_records(const qrn_model *model, const qrn_statvec *statvec, qrn_streams *streams, qrn_work *work,
                          qrn_group *group) {
  return split(model, statvec, streams, work, group, true);
}

}  // extern "C"
