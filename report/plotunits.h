// The units the distribution plots walk: the treated and control files record by record, and
// QRNVOUT, each record read into its view of the work record and seen through one shape.
#pragma once

#include <cstdint>
#include <functional>

#include "state/blockread.h"
#include "state/group.h"
#include "state/run.h"
#include "state/weights.h"
#include "state/work.h"

namespace qrn_plot {

struct unit {
  double value;  // the plotted statistic slot
  double freq;
  double status;  // 0 outside the region, 1 inside, 2 matched
  double atewgt, atestab, attwgt, matchwgt, matchate;
  double treat;    // QRNVOUT only: the treatment indicator
  double stratum;  // QRNVOUT only
  double ps;       // QRNVOUT only
};

// Calls `each` for every record of QRNTREAT (treated) or QRNCNTL, in file order; or of
// `file`, a copy of the same records.
void walk_group(qrn_work *work, const qrn_group *group, bool treated, int32_t slot,
                const std::function<void(const unit &)> &each, void *file = nullptr);
// Calls `each` for every record of QRNVOUT, or of `file` holding `n` records of its layout.
void walk_vout(qrn_work *work, const qrn_group *group, int32_t slot, const std::function<void(const unit &)> &each,
               void *file = nullptr, int32_t n = -1);

// Work files of fixed-length records made for a plot, in blocks: `write_records` writes the
// records that `walk` puts over `file` from its start, in that order, keeping the pages of a
// file written before (what lies past the records written stays); `walk_records` calls `each`
// for the n records of `file` in order. False when no block buffer could be had (the host's message is
// written and the run's status raised).
using record_put = std::function<void(const void *record)>;
bool write_records(qrn_run *run, void *file, uint32_t length, const std::function<void(const record_put &)> &walk);
template <typename Each>
bool walk_records(qrn_run *run, void *file, uint32_t length, int32_t n, Each &&each) {
  qrn_recblocks r;
  if (qrn_blockread_open(run, &r, file, length, n) != 0) return false;
  qrn_recblocks_rewind(&r);
  const uint8_t *first = nullptr;
  while (const int32_t k = qrn_recblocks_block(&r, &first)) {
    for (int32_t i = 0; i < k; ++i) each(first + static_cast<size_t>(i) * length);
  }
  qrn_blockread_close(run, &r);
  return true;
}

// The unit's weight in the Weighted sample and in the Matched-weighted sample.
double weighted_weight(const qrn_weights *weights, const unit &u);
double matched_weight(const qrn_weights *weights, const unit &u);

// A stratum the strata plots use: present and at least 1.
bool in_stratum(double stratum);

}  // namespace qrn_plot
