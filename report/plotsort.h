// The sorts of the cumulative-distribution plots: work-file records copied in the order of
// their keys through the host sort service.
#pragma once

#include <cstdint>

#include "host/sort.h"
#include "state/run.h"

extern "C" {

// The sort runner; a test puts a failing one in its place. Null means the host's.
extern int32_t (*qrn_plot_sorter)(zsortreq *request);

}  // extern "C"

namespace qrn_plot {

// Sorts n records of `reclen` bytes from `from` into `to` on the keys. False after a failure,
// which is reported with the host's status word and raises the run's status to 112.
bool sort_records(qrn_run *run, void *from, int32_t reclen, int32_t n, void *buffer, void *to, const zsortfld *keys,
                  int32_t nkeys);

// A key on an 8-byte slot at a byte offset, ascending.
zsortfld slot_key(uint32_t offset);

}  // namespace qrn_plot
