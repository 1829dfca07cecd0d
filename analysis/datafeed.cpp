// The design library's view of a BY group: the used observations as the read phase wrote
// them to QRNDATA, one record at a time in the QRNDATA view.
#include <cstdarg>
#include <cstring>

#include "analysis/levelize.h"
#include "base/services.h"
#include "levels/levctx.h"
#include "state/recblocks.h"

namespace {

qrn_state *state_of(zdesctx *ctx) { return static_cast<qrn_state *>(ctx->owner); }

double value(const uint8_t *block, int32_t i) {
  double v;
  std::memcpy(&v, block + 8 * i, 8);
  return v;
}

// Only the model's own numeric variables: the design has an entry for each of them and for
// no other (none with given scores).
void model_values(const qrn_state *s, double *out) {
  const uint8_t *num = s->work.dataview.block[qrn_datab_num];
  const int32_t n = s->model.nmodelnum < s->model.desinfo.nvars ? s->model.nmodelnum : s->model.desinfo.nvars;
  for (int32_t i = 0; i < n; ++i) out[i] = value(num, i) / s->group.numscale[i];
}

void formatted_values(const qrn_state *s, char **out) {
  const uint8_t *fmt = s->work.dataview.block[qrn_datab_clsfmt];
  for (int32_t i = 0; i < s->input.ncls; ++i) {
    const int32_t width = s->model.desinfo.classes[i].width;
    const int32_t n = s->input.clswidths[i] < width ? s->input.clswidths[i] : width;
    std::memcpy(out[i], fmt + s->input.clsoffsets[i], static_cast<size_t>(n));
    if (n < width) std::memset(out[i] + n, ' ', static_cast<size_t>(width - n));
  }
}

void raw_values(const qrn_state *s, zlevraw *out) {
  const uint8_t *raw = s->work.dataview.block[qrn_datab_clsraw];
  for (int32_t k = 0; k < s->input.nclschar; ++k) {
    std::memcpy(out[k].buf, raw + s->input.rawoffsets[k], static_cast<size_t>(s->input.rawlengths[k]));
  }
}

}  // namespace

extern "C" {

// QRNDATA is read a block of records per host call; each record is copied into the view's
// buffer, where the view's slots point. Without a block buffer it is read record by record.
int32_t qrn_data_rewind(zdesctx *ctx) {
  qrn_state *s = state_of(ctx);
  s->group.datarec = 0;
  qrn_recblocks *&r = s->group.datablocks;
  if (r != nullptr && r->length != s->work.dataview.length) {
    qrn_recblocks_close(s, r);
    s->run.pool2->free(s->run.pool2, r, -1, 0);
    r = nullptr;
  }
  if (r == nullptr) {
    r = static_cast<qrn_recblocks *>(s->run.pool2->alloc(s->run.pool2, sizeof(qrn_recblocks), 0));
    if (r != nullptr &&
        qrn_recblocks_open(s, r, s->work.uf[qrn_uf_data], s->work.dataview.length, s->group.nused) != 0) {
      s->run.pool2->free(s->run.pool2, r, -1, 0);
      r = nullptr;
    }
  }
  if (r == nullptr) {
    qvufreset(s->work.uf[qrn_uf_data], 0);
    return 0;
  }
  r->nrecords = s->group.nused;  // the group's count
  qrn_recblocks_rewind(r);
  return 0;
}

int32_t qrn_data_next(zdesctx *ctx) {
  qrn_state *s = state_of(ctx);
  if (++s->group.datarec > s->group.nused) return 0;
  if (s->group.datablocks == nullptr) {
    qvufread(s->work.uf[qrn_uf_data], s->work.dataview.buffer, static_cast<int32_t>(s->work.dataview.length));
    return 1;
  }
  const uint8_t *record = qrn_recblocks_next(s->group.datablocks);
  if (record == nullptr) return 0;
  std::memcpy(s->work.dataview.buffer, record, s->work.dataview.length);
  return 1;
}

int32_t qrn_data_supply(zdesctx *ctx, const char *letters, ...) {
  const qrn_state *s = state_of(ctx);
  const qrn_recview &v = s->work.dataview;
  va_list ap;
  va_start(ap, letters);
  for (const char *p = letters; *p != '\0'; ++p) {
    void *out = va_arg(ap, void *);
    if (out == nullptr) continue;
    switch (*p) {
      case 'z': model_values(s, static_cast<double *>(out)); break;
      case 'c': formatted_values(s, static_cast<char **>(out)); break;
      case 'u':
        if (s->input.nclsnum > 0)
          std::memcpy(out, v.block[qrn_datab_clsnum], 8 * static_cast<size_t>(s->input.nclsnum));
        break;
      case 'b': raw_values(s, static_cast<zlevraw *>(out)); break;
      case 'w': *static_cast<double *>(out) = *v.slot[qrn_data_weight]; break;
      case 'f': *static_cast<double *>(out) = *v.slot[qrn_data_freq]; break;
      default: break;  // y: the design has no response
    }
  }
  va_end(ap);
  return 1;
}

}  // extern "C"
