/*
 * Reorders a work file within itself in two ways: by a host sort on double keys, or by places
 * stored in the records, which are read into an index array for the host to follow. Both treat an
 * empty file as done, and on failure they issue the message and raise the run status before
 * returning false.
 */
#include "analysis/worksort.h"

#include <cstring>

#include "base/hostsort.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"
#include "state/blockread.h"

namespace {

constexpr int32_t kMaxKeys = 8;

// Returns false so that callers can record the failure and leave in one statement.
bool failed(qrn_run *run) {
  run->status = zmax(run->status, 112);
  return false;
}

}  // namespace

bool qrn_sort_in_place(qrn_run *run, void *file, const qrn_recview &view, int32_t n, const qrn_sortkey *keys,
                       int32_t nkeys) {
  if (nkeys < 1 || nkeys > kMaxKeys) return failed(run);
  if (n == 0) return true;
  zsortfld fields[kMaxKeys];
  // Record slots are 8 bytes wide, so slot 3 starts at byte 24.
  for (int32_t k = 0; k < nkeys; ++k) fields[k] = zsortfld{8 * keys[k].slot, 8, zsortfld_double, keys[k].order, 0};
  qvufreset(file, qvuf_rewind);
  zsortinput input{file, static_cast<int32_t>(view.length), 0, n, view.buffer};
  zsortreq req = zsortstandard(&input, file, fields, nkeys);
  req.flags = zsortreq_in_place;
  if (zhostrun(&req) == 0) return true;
  qvmsgrc(nullptr, req.status);
  return failed(run);
}

bool qrn_arrange_by_index(qrn_run *run, void *file, const qrn_recview &view, int32_t n, int32_t slot) {
  if (n == 0) return true;
  const int64_t bytes = int64_t{n} * sizeof(int32_t);
  auto *from = static_cast<int32_t *>(run->pool2->alloc(run->pool2, bytes, 0));
  if (from == nullptr) {
    qvnomem(static_cast<int32_t>(bytes));
    return failed(run);
  }
  qrn_recblocks in;
  if (qrn_blockread_open(run, &in, file, view.length, n) != 0) {
    run->pool2->free(run->pool2, from, -1, 0);
    return failed(run);
  }
  // A place no record names stays -1, which the host refuses.
  for (int32_t i = 0; i < n; ++i) from[i] = -1;
  qrn_recblocks_rewind(&in);
  for (int32_t r = 0; r < n; ++r) {
    double index;
    std::memcpy(&index, qrn_recblocks_next(&in) + 8 * slot, 8);
    // The array maps a place to its source: record 0 naming place 2 stores from[2] = 0. A NaN
    // index fails both comparisons and is passed over.
    if (index >= 0 && index < n) from[static_cast<int32_t>(index)] = r;
  }
  // Reading must be finished before the host starts moving records in the same file.
  qrn_blockread_close(run, &in);
  // The host moves each record to its place along the cycles of the order, in the file itself.
  qvufreset(file, qvuf_rewind);
  const int32_t rc = qvufarrange(file, static_cast<int32_t>(view.length), n, from);
  run->pool2->free(run->pool2, from, -1, 0);
  if (rc == 0) return true;
  qvmsgrc(nullptr, rc);
  return failed(run);
}
