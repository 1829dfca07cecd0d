#include "report/plotunits.h"

#include <algorithm>
#include <cstring>

#include "base/services.h"
#include "host/files.h"
#include "host/missing.h"
#include "state/blockread.h"
#include "state/codes.h"

namespace qrn_plot {

namespace {

double stat(const uint8_t *block, int32_t slot) {
  return block != nullptr ? reinterpret_cast<const double *>(block)[slot] : standard_missing();
}

// Reads the first n records of `file` into the view's buffer one after another, calling `each`
// after each: a block of records at a time where the host hands the block out in place, else
// record by record.
template <typename Each>
void each_record(void *file, const qrn_recview &v, int32_t n, Each &&each) {
  qvufreset(file, qvuf_rewind);
  const auto length = static_cast<int32_t>(v.length);
  if (length <= 0) return;
  const int32_t per_block = std::max<int32_t>(1, (64 * 1024) / length);
  for (int32_t r = 0; r < n;) {
    const int32_t k = std::min(per_block, n - r);
    const void *at = nullptr;
    if (qvufview(file, k * length, &at) == 0 && at != nullptr) {
      const auto *record = static_cast<const uint8_t *>(at);
      for (int32_t i = 0; i < k; ++i, record += length) {
        std::memcpy(v.buffer, record, static_cast<size_t>(length));
        each();
      }
    } else {
      for (int32_t i = 0; i < k; ++i) {
        qrn_read_exact(file, v.buffer, v.length);
        each();
      }
    }
    r += k;
  }
}

}  // namespace

void walk_group(qrn_work *work, const qrn_group *group, bool treated, int32_t slot,
                const std::function<void(const unit &)> &each, void *file) {
  if (file == nullptr) file = work->uf[treated ? qrn_uf_treat : qrn_uf_cntl];
  const qrn_recview &v = treated ? work->trtview : work->cntlview;
  const int32_t n = treated ? group->ntrtrec : group->nctlrec;
  if (file == nullptr || v.buffer == nullptr) return;
  each_record(file, v, n, [&] {
    unit u{};
    if (treated) {
      u = unit{stat(v.block[qrn_trtb_stats], slot),
               *v.slot[qrn_trt_freq],
               *v.slot[qrn_trt_status],
               *v.slot[qrn_trt_atewgt],
               *v.slot[qrn_trt_atestab],
               *v.slot[qrn_trt_attwgt],
               *v.slot[qrn_trt_matchwgt],
               *v.slot[qrn_trt_matchate],
               1.0,
               standard_missing()};
    } else {
      u = unit{stat(v.block[qrn_cntlb_stats], slot),
               *v.slot[qrn_cntl_freq],
               *v.slot[qrn_cntl_status],
               *v.slot[qrn_cntl_atewgt],
               *v.slot[qrn_cntl_atestab],
               *v.slot[qrn_cntl_attwgt],
               *v.slot[qrn_cntl_matchwgt],
               *v.slot[qrn_cntl_matchwgt2],
               0.0,
               standard_missing()};
    }
    each(u);
  });
}

void walk_vout(qrn_work *work, const qrn_group *group, int32_t slot, const std::function<void(const unit &)> &each,
               void *file, int32_t n) {
  if (file == nullptr) file = work->uf[qrn_uf_vout];
  if (n < 0) n = group->nused;
  const qrn_recview &v = work->voutview;
  if (file == nullptr || v.buffer == nullptr) return;
  each_record(file, v, n, [&] {
    each(unit{stat(v.block[qrn_voutb_stats], slot), *v.slot[qrn_vout_freq], *v.slot[qrn_vout_status],
              *v.slot[qrn_vout_atewgt], *v.slot[qrn_vout_atestab], *v.slot[qrn_vout_attwgt], *v.slot[qrn_vout_matchwgt],
              *v.slot[qrn_vout_matchate], *v.slot[qrn_vout_treat],
              v.slot[qrn_vout_stratum] != nullptr ? *v.slot[qrn_vout_stratum] : standard_missing()});
  });
}

bool write_records(qrn_run *run, void *file, uint32_t length, const std::function<void(const record_put &)> &walk) {
  qvufreset(file, qvuf_empty);
  qrn_recwriter w;
  if (qrn_blockwrite_open(run, &w, file, length) != 0) return false;
  walk([&](const void *record) { qrn_recwriter_put(&w, record); });
  qrn_blockwrite_close(run, &w);
  return true;
}

bool walk_records(qrn_run *run, void *file, uint32_t length, int32_t n,
                  const std::function<void(const uint8_t *record)> &each) {
  qrn_recblocks r;
  if (qrn_blockread_open(run, &r, file, length, n) != 0) return false;
  qrn_recblocks_rewind(&r);
  while (const uint8_t *record = qrn_recblocks_next(&r)) each(record);
  qrn_blockread_close(run, &r);
  return true;
}

double weighted_weight(const qrn_weights *weights, const unit &u) {
  if (weights->wgtcode == qrn_wgt_ate) return weights->stabilize ? u.atestab : u.atewgt;
  return u.attwgt;
}

double matched_weight(const qrn_weights *weights, const unit &u) {
  return weights->wgtcode == qrn_wgt_match ? u.matchwgt : u.matchate;
}

bool in_stratum(double stratum) { return !is_missing(stratum) && stratum >= 0.5; }

}  // namespace qrn_plot
