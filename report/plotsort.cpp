/*
 * Reorders fixed-length work-file records within their own file, either by keys through a sort
 * runner or by a ready-made list of places. Both routes rewind the file first and share one
 * failure path, so a caller only has to test the returned bool.
 */
#include "report/plotsort.h"

#include "base/hostsort.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "host/files.h"

extern "C" {
int32_t (*qrn_plot_sorter)(zsortreq *request) = nullptr;
}

namespace qrn_plot {

namespace {

// Returning false lets a caller end with `rc == 0 || failed(...)`. zmax keeps a run status already
// above 112.
bool failed(qrn_run *run, int32_t status) {
  qvmsgrc(nullptr, status);
  run->status = zmax(run->status, 112);
  return false;
}

}  // namespace

zsortfld slot_key(uint32_t offset) {
  return zsortfld{static_cast<int32_t>(offset), 8, zsortfld_double, zsortfld_ascending, 0};
}

bool sort_in_place(qrn_run *run, void *file, int32_t reclen, int32_t n, void *buffer, const zsortfld *keys,
                   int32_t nkeys) {
  qvufreset(file, qvuf_rewind);
  zsortinput input{file, reclen, 0, n, buffer};
  zsortreq req = zsortstandard(&input, file, keys, nkeys);
  req.flags = zsortreq_in_place;
  // The return value only tells success from failure; the status that gets reported is the one in
  // the request.
  const int32_t rc = qrn_plot_sorter != nullptr ? qrn_plot_sorter(&req) : zhostrun(&req);
  return rc == 0 || failed(run, req.status);
}

bool arrange(qrn_run *run, void *file, int32_t reclen, int32_t n, const int32_t *from) {
  qvufreset(file, qvuf_rewind);
  const int32_t rc = qvufarrange(file, reclen, n, from);
  return rc == 0 || failed(run, rc);
}

}  // namespace qrn_plot
