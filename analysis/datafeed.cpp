// The design library's view of a BY group: the used observations as the read phase wrote
// them to QRNDATA, one record at a time in the QRNDATA view.
#include <cstdarg>
#include <cstring>

#include "analysis/levelize.h"
#include "base/services.h"
#include "levels/levctx.h"
#include "state/blockread.h"

namespace {

const qrn_datafeed *feed_of(zdesctx *ctx) { return static_cast<const qrn_datafeed *>(ctx->owner); }

double value(const uint8_t *block, int32_t i) {
  double v;
  std::memcpy(&v, block + 8 * i, 8);
  return v;
}

// Only the model's own numeric variables: the design has an entry for each of them and for
// no other (none with given scores).
void model_values(const qrn_datafeed &f, double *out) {
  const uint8_t *num = f.work->dataview.block[qrn_datab_num];
  const int32_t n = f.model->nmodelnum < f.model->desinfo.nvars ? f.model->nmodelnum : f.model->desinfo.nvars;
  for (int32_t i = 0; i < n; ++i) out[i] = value(num, i) / f.group->numscale[i];
}

void formatted_values(const qrn_datafeed &f, char **out) {
  const uint8_t *fmt = f.work->dataview.block[qrn_datab_clsfmt];
  for (int32_t i = 0; i < f.input->ncls; ++i) {
    const int32_t width = f.model->desinfo.classes[i].width;
    const int32_t n = f.input->clswidths[i] < width ? f.input->clswidths[i] : width;
    std::memcpy(out[i], fmt + f.input->clsoffsets[i], static_cast<size_t>(n));
    if (n < width) std::memset(out[i] + n, ' ', static_cast<size_t>(width - n));
  }
}

void raw_values(const qrn_datafeed &f, zlevraw *out) {
  const uint8_t *raw = f.work->dataview.block[qrn_datab_clsraw];
  for (int32_t k = 0; k < f.input->nclschar; ++k) {
    std::memcpy(out[k].buf, raw + f.input->rawoffsets[k], static_cast<size_t>(f.input->rawlengths[k]));
  }
}

}  // namespace

extern "C" {

// QRNDATA is read a block of records per host call; each record is copied into the view's
// buffer, where the view's slots point. Without a block buffer it is read record by record.
int32_t qrn_data_rewind(zdesctx *ctx) {
  const qrn_datafeed &f = *feed_of(ctx);
  qrn_group *group = f.group;
  qrn_run *run = f.run;
  group->datarec = 0;
  qrn_recblocks *&r = group->datablocks;
  if (r != nullptr && r->length != f.work->dataview.length) {
    qrn_blockread_close(run, r);
    run->pool2->free(run->pool2, r, -1, 0);
    r = nullptr;
  }
  if (r == nullptr) {
    r = static_cast<qrn_recblocks *>(run->pool2->alloc(run->pool2, sizeof(qrn_recblocks), 0));
    if (r != nullptr &&
        qrn_blockread_open(run, r, f.work->uf[qrn_uf_data], f.work->dataview.length, group->nused) != 0) {
      run->pool2->free(run->pool2, r, -1, 0);
      r = nullptr;
    }
  }
  if (r == nullptr) {
    qvufreset(f.work->uf[qrn_uf_data], 0);
    return 0;
  }
  r->nrecords = group->nused;  // the group's count
  qrn_recblocks_rewind(r);
  return 0;
}

int32_t qrn_data_next(zdesctx *ctx) {
  const qrn_datafeed &f = *feed_of(ctx);
  qrn_group *group = f.group;
  const qrn_recview &view = f.work->dataview;
  if (++group->datarec > group->nused) return 0;
  if (group->datablocks == nullptr) {
    qrn_read_exact(f.work->uf[qrn_uf_data], view.buffer, view.length);
    return 1;
  }
  const uint8_t *record = qrn_recblocks_next(group->datablocks);
  if (record == nullptr) return 0;
  std::memcpy(view.buffer, record, view.length);
  return 1;
}

int32_t qrn_data_supply(zdesctx *ctx, const char *letters, ...) {
  const qrn_datafeed &f = *feed_of(ctx);
  const qrn_recview &v = f.work->dataview;
  va_list ap;
  va_start(ap, letters);
  for (const char *p = letters; *p != '\0'; ++p) {
    void *out = va_arg(ap, void *);
    if (out == nullptr) continue;
    switch (*p) {
      case 'z': model_values(f, static_cast<double *>(out)); break;
      case 'c': formatted_values(f, static_cast<char **>(out)); break;
      case 'u':
        if (f.input->nclsnum > 0)
          std::memcpy(out, v.block[qrn_datab_clsnum], 8 * static_cast<size_t>(f.input->nclsnum));
        break;
      case 'b': raw_values(f, static_cast<zlevraw *>(out)); break;
      case 'w': *static_cast<double *>(out) = *v.slot[qrn_data_weight]; break;
      case 'f': *static_cast<double *>(out) = *v.slot[qrn_data_freq]; break;
      default: break;  // y: the design has no response
    }
  }
  va_end(ap);
  return 1;
}

}  // extern "C"
