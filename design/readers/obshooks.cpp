// The observation hooks: zobslev with the responses or with the weight alone. A CLASS value
// without a level that no effect needs (0x08) and a multimember effect entering as zeros
// (0x40) leave the observation usable.
#include "design/readers/obshooks.h"

#include "design/step/obslev.h"

namespace {

constexpr uint32_t kUnusable = zobs_badwgt | zobs_missing | zobs_badresp | zobs_nocode;

}  // namespace

extern "C" {

int32_t zobsclsy(zdesctx *ctx, double *y) { return (zobslev(ctx, y, nullptr, nullptr) & kUnusable) == 0 ? 1 : 0; }

int32_t zobsclsw(zdesctx *ctx, double *w) { return (zobslev(ctx, nullptr, w, nullptr) & kUnusable) == 0 ? 1 : 0; }

}  // extern "C"
