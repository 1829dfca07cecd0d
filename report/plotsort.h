// The sorts of the cumulative-distribution plots: work-file records put in the order of their
// keys through the host sort service, within their file.
#pragma once

#include <cstdint>

#include "host/sort.h"
#include "state/run.h"

extern "C" {

// The sort runner; a test puts a failing one in its place. Null means the host's.
extern int32_t (*qrn_plot_sorter)(zsortreq *request);

}  // extern "C"

namespace qrn_plot {

// Sorts the n records of `reclen` bytes in `file` on the keys, in the file itself: the memory
// of one copy of them and the sort's order is all it takes. Ties keep their order. False after a
// failure, which is reported with the host's status word and raises the run's status to 112.
bool sort_in_place(qrn_run *run, void *file, int32_t reclen, int32_t n, void *buffer, const zsortfld *keys,
                   int32_t nkeys);

// Moves the n records of `file` so that place i holds the record that was at from[i]. False
// after a failure, reported as a failed sort.
bool arrange(qrn_run *run, void *file, int32_t reclen, int32_t n, const int32_t *from);

// A key on an 8-byte slot at a byte offset, ascending.
zsortfld slot_key(uint32_t offset);

}  // namespace qrn_plot
