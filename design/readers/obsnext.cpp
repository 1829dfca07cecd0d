// The next-observation readers and the rewind entries of the default binding.
#include "base/services.h"
#include "design/readers/readers.h"
#include "host/data.h"

extern "C" {

int32_t zobsnxt(zdesctx *ctx) {
  // Host data sets read through the general request path only.
  return zdsnext(ctx->src != nullptr ? ctx->src->dataset : nullptr);
}

int32_t zobsnxb(zdesctx *ctx) {
  qvdsreqblk req{};
  req.dataset = ctx->src->dataset;
  req.code = qvreq_next;
  return qvdsreqread(&req) == 0 ? 1 : 0;
}

int32_t zhkchk(zdesctx *ctx) { return qvdsrewind(ctx->src->dataset, 66) != 0 ? 1 : 0; }

int32_t zhkread(zdesctx *ctx) {
  qvdsreqblk req{};
  req.dataset = ctx->src->dataset;
  req.code = qvreq_start;
  qvdsreqpos(&req);
  return 0;
}

}  // extern "C"
