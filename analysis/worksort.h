// Sorting a work file's records where they lie. The host sort request writes its output beside
// its input, so sorting wide records through a second file holds them twice; here the request
// asks the host to sort the file itself (zsortreq_in_place), which moves the records to their
// places along the cycles of the order.
#pragma once

#include <cstdint>

#include "host/sort.h"
#include "state/run.h"
#include "state/workrec.h"

struct qrn_sortkey {
  int32_t slot;   // the key's 8-byte slot in the record
  int16_t order;  // zsortfld_ascending or zsortfld_descending
};

// Sorts the first n records of `file` (of view.length bytes) on the keys, the first deciding
// first and ties keeping their order, as the host sort of the records themselves would; the
// keys go through no other file. false after the host's message (status 112 in the run record),
// with the records as they were; the file is left at the end of the n records.
bool qrn_sort_in_place(qrn_run *run, void *file, const qrn_recview &view, int32_t n, const qrn_sortkey *keys,
                       int32_t nkeys);

// Moves each of the first n records of `file` to the place its index slot names (0 .. n-1, each
// once), in the file itself: the inverse of an order recorded when the records were written,
// without a sort. false after the host's message (status 112 in the run record), with the
// records as they were; the file is left at the end of the n records.
bool qrn_arrange_by_index(qrn_run *run, void *file, const qrn_recview &view, int32_t n, int32_t slot);
