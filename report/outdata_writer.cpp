// The output data set of a BY group: every input observation again, in input order, with the
// scores, weights, match identifier and stratum of the used ones.
#include "report/outdata_writer.h"

#include <cstring>

#include "base/services.h"
#include "host/data.h"
#include "host/files.h"
#include "host/missing.h"
#include "state/blockread.h"
#include "state/codes.h"

namespace {

constexpr int32_t kRewindGroup = 66;

bool next_input(const qrn_input *input) {
  qvdsreqblk req;
  std::memset(&req, 0, sizeof req);
  req.dataset = input->inds;
  req.flags = qvreq_sequential | qvreq_countreads;
  req.code = qvreq_next;
  const int32_t status = qvdsreq(&req);
  if (status != 0) qvdsstatus(&req, status, 1);
  return req.obs != nullptr;
}

void write_output(const qrn_input *input) {
  qvdsreqblk req;
  std::memset(&req, 0, sizeof req);
  req.dataset = input->outds;
  req.code = qvreq_write;
  const int32_t status = qvdsreq(&req);
  if (status != 0) qvdsstatus(&req, status, 4);
}

void clear(qrn_outvars &o, double missing) {
  o.val_ps = o.val_lps = o.val_ate = o.val_atestab = o.val_att = missing;
  o.val_matchwgt = o.val_matchate = o.val_stratum = missing;
  for (int32_t i = 0; i < o.nmatchid; ++i) o.val_matchid[i] = missing;
}

}  // namespace

// The group's last phase: the work files it does not read go first, the two it reads as it
// reads them.
extern "C" int32_t qrn_write_outdata(const qrn_input *input, const qrn_group *group, qrn_work *work, qrn_output *output,
                                     qrn_run *run, int32_t matched, int32_t strata) {
  void *skip = work->uf[qrn_uf_skip], *vout = work->uf[qrn_uf_vout];
  for (int32_t f = qrn_uf_data; f < qrn_uf_count; ++f) {
    if (f != qrn_uf_vout && work->uf[f] != nullptr) qvufreset(work->uf[f], qvuf_empty);
  }
  // The scored records and the exclusion flags are read where they lie, a block per host call,
  // and their memory goes back as they are read.
  qrn_recblocks scored, flags;
  if (qrn_blockread_open(run, &scored, vout, work->voutview.length, group->nused) != 0) return 1;
  if (qrn_blockread_open(run, &flags, skip, 4, group->nread) != 0) {
    qrn_blockread_close(run, &scored);
    return 1;
  }
  qrn_recblocks_rewind(&scored);
  scored.last = 1;
  qrn_recblocks_rewind(&flags);
  flags.last = 1;
  qvdsrewind(input->inds, kRewindGroup);
  qrn_outvars &o = output->outvars;
  const double missing = standard_missing();
  while (next_input(input)) {
    if (work->recmap != nullptr) qvmapget(work->recmap, nullptr);
    int32_t excluded = 1;
    const uint8_t *flag = qrn_recblocks_next(&flags);
    if (flag != nullptr) std::memcpy(&excluded, flag, 4);
    double status = 0.0;
    clear(o, missing);
    const uint8_t *record = excluded == 0 ? qrn_recblocks_next(&scored) : nullptr;
    if (record != nullptr) {
      const auto slot = [record](int32_t i) {
        double value;
        std::memcpy(&value, record + 8 * i, 8);
        return value;
      };
      // Slots without a variable are filled too: nothing reads them.
      o.val_ps = slot(qrn_vout_ps);
      o.val_lps = slot(qrn_vout_lps);
      o.val_ate = slot(qrn_vout_atewgt);
      o.val_atestab = slot(qrn_vout_atestab);
      o.val_att = slot(qrn_vout_attwgt);
      if (matched) {
        o.val_matchwgt = slot(qrn_vout_matchwgt);
        o.val_matchate = slot(qrn_vout_matchate);
        if (o.nmatchid > 0) o.val_matchid[0] = slot(qrn_vout_matchid);
      }
      if (strata != 0 && group->strata != 0) o.val_stratum = slot(qrn_vout_stratum);
      status = slot(qrn_vout_status);
    }
    if (input->outobs == qrn_outobs_region && status <= 0.1) continue;
    if (input->outobs == qrn_outobs_match && status <= 1.1) continue;
    qvmapput(output->outdef, nullptr);
    write_output(input);
  }
  qrn_blockread_close(run, &scored);
  qrn_blockread_close(run, &flags);
  qvufreset(skip, qvuf_empty);
  qvufreset(vout, qvuf_empty);
  return 0;
}
