// The note on CLASS variables that have a single level.
#include "base/messages.h"
#include "base/services.h"
#include "base/text.h"
#include "design/readers/readers.h"

extern "C" int32_t zclsonelev(zdesctx *ctx) {
  const zdesinfo *d = ctx->design;
  for (int32_t i = 0; i < d->nclass; ++i) {
    const zclsvar &c = d->classes[i];
    if (c.nlevels != 1 || c.desc == nullptr) continue;
    // The level without its trailing blanks, so the sentence reads on after it.
    const auto len = static_cast<int32_t>(zlenblank(c.levels[0], static_cast<uint64_t>(c.width)));
    qvmsg(qvcat_models, msg_model_single_level, static_cast<int32_t>(c.desc->namelen), c.desc->name, len, c.levels[0]);
  }
  return 0;
}
