/*
 * Turns work-file records of three layouts into one unit shape and hands them to a callback, so
 * that plot code need not know which file a record came from. The walkers choose the file, the
 * view and the record count, each_record moves through the file, and the small readers pick slots
 * out of a record by their offset in the view's buffer. Those buffers belong to the shared work
 * record and are overwritten whenever records are read one by one. The remaining helpers write
 * records out in blocks, choose a unit's weight and test its stratum.
 */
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

// A slot of the view's layout read from a record where it lies: the view's buffer gives where
// the slot sits in a record.
double at(const uint8_t *record, const qrn_recview &v, const void *place) {
  double value;
  // memcpy because a record inside a block need not be aligned for a double.
  std::memcpy(&value, record + (static_cast<const uint8_t *>(place) - v.buffer), sizeof value);
  return value;
}

// A layout without this statistics block gives missing instead of an offset from a null pointer.
// Slots count doubles, so slot 3 starts 24 bytes into the block.
double stat(const uint8_t *record, const qrn_recview &v, int32_t block, int32_t slot) {
  return v.block[block] != nullptr ? at(record, v, v.block[block] + 8 * static_cast<ptrdiff_t>(slot))
                                   : standard_missing();
}

// Calls `each` with the first n records of `file`, read where they lie a block at a time when the
// host hands the block out in place, else one by one into the view's buffer.
template <typename Each>
void each_record(void *file, const qrn_recview &v, int32_t n, Each &&each) {
  qvufreset(file, qvuf_rewind);
  const auto length = static_cast<int32_t>(v.length);
  // Guards the division below.
  if (length <= 0) return;
  // With 200-byte records a block holds 327 of them; a record longer than 64K still goes one at a
  // time.
  const int32_t per_block = std::max<int32_t>(1, (64 * 1024) / length);
  for (int32_t r = 0; r < n;) {
    const int32_t k = std::min(per_block, n - r);
    const void *in_place = nullptr;
    // Asked again for each block, so one file may be read partly in place and partly through the
    // buffer; file order holds either way.
    if (qvufview(file, k * length, &in_place) == 0 && in_place != nullptr) {
      const auto *record = static_cast<const uint8_t *>(in_place);
      for (int32_t i = 0; i < k; ++i, record += length) each(record);
    } else {
      for (int32_t i = 0; i < k; ++i) {
        qrn_read_exact(file, v.buffer, v.length);
        // The same buffer is passed each time, so a callback must copy whatever it wants to keep.
        each(static_cast<const uint8_t *>(v.buffer));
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
  // With no file or no view buffer there are simply no calls; the caller gets no sign of it.
  if (file == nullptr || v.buffer == nullptr) return;
  if (treated) {
    // The values follow unit's field order. These records carry no treatment indicator, so a
    // constant 1.0 is given here and 0.0 for controls.
    each_record(file, v, n, [&](const uint8_t *r) {
      each(unit{stat(r, v, qrn_trtb_stats, slot), at(r, v, v.slot[qrn_trt_freq]), at(r, v, v.slot[qrn_trt_status]),
                at(r, v, v.slot[qrn_trt_atewgt]), at(r, v, v.slot[qrn_trt_atestab]), at(r, v, v.slot[qrn_trt_attwgt]),
                at(r, v, v.slot[qrn_trt_matchwgt]), at(r, v, v.slot[qrn_trt_matchate]), 1.0, standard_missing(),
                standard_missing()});
    });
  } else {
    each_record(file, v, n, [&](const uint8_t *r) {
      each(unit{stat(r, v, qrn_cntlb_stats, slot), at(r, v, v.slot[qrn_cntl_freq]), at(r, v, v.slot[qrn_cntl_status]),
                at(r, v, v.slot[qrn_cntl_atewgt]), at(r, v, v.slot[qrn_cntl_atestab]),
                at(r, v, v.slot[qrn_cntl_attwgt]), at(r, v, v.slot[qrn_cntl_matchwgt]),
                at(r, v, v.slot[qrn_cntl_matchwgt2]), 0.0, standard_missing(), standard_missing()});
    });
  }
}

void walk_vout(qrn_work *work, const qrn_group *group, int32_t slot, const std::function<void(const unit &)> &each,
               void *file, int32_t n) {
  if (file == nullptr) file = work->uf[qrn_uf_vout];
  // Only a negative count means the group's nused; zero walks nothing.
  if (n < 0) n = group->nused;
  const qrn_recview &v = work->voutview;
  if (file == nullptr || v.buffer == nullptr) return;
  // The stratum slot is optional. Without it each unit gets a missing stratum, which in_stratum
  // turns down.
  const bool strata = v.slot[qrn_vout_stratum] != nullptr;
  each_record(file, v, n, [&](const uint8_t *r) {
    each(unit{stat(r, v, qrn_voutb_stats, slot), at(r, v, v.slot[qrn_vout_freq]), at(r, v, v.slot[qrn_vout_status]),
              at(r, v, v.slot[qrn_vout_atewgt]), at(r, v, v.slot[qrn_vout_atestab]), at(r, v, v.slot[qrn_vout_attwgt]),
              at(r, v, v.slot[qrn_vout_matchwgt]), at(r, v, v.slot[qrn_vout_matchate]),
              at(r, v, v.slot[qrn_vout_treat]), strata ? at(r, v, v.slot[qrn_vout_stratum]) : standard_missing(),
              at(r, v, v.slot[qrn_vout_ps])});
  });
}

bool write_records(qrn_run *run, void *file, uint32_t length, const std::function<void(const record_put &)> &walk) {
  qvufreset(file, qvuf_rewind);
  qrn_recwriter w;
  // On failure walk has not been called, so no record has been put.
  if (qrn_blockwrite_open(run, &w, file, length) != 0) return false;
  walk([&](const void *record) { qrn_recwriter_put(&w, record); });
  qrn_blockwrite_close(run, &w);
  return true;
}

// Stabilizing matters only under the ATE code; every other code gets attwgt.
double weighted_weight(const qrn_weights *weights, const unit &u) {
  if (weights->wgtcode == qrn_wgt_ate) return weights->stabilize ? u.atestab : u.atewgt;
  return u.attwgt;
}

double matched_weight(const qrn_weights *weights, const unit &u) {
  return weights->wgtcode == qrn_wgt_match ? u.matchwgt : u.matchate;
}

// Strata are whole numbers held as doubles, so 0.5 parts 0 from 1 without an exact comparison.
bool in_stratum(double stratum) { return !is_missing(stratum) && stratum >= 0.5; }

}  // namespace qrn_plot
