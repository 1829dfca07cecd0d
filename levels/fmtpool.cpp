// The format pool: one format set per worker, each with format objects bound to the CLASS
// variables for it alone, so workers format values without sharing formatting state.
#include <cstring>

#include "base/bytes.h"
#include "base/globals.h"
#include "base/services.h"
#include "design/record/design.h"
#include "levels/clswidth.h"
#include "levels/levthr.h"

namespace {

// A request of zero bytes still takes one, so null can only mean that the pool gave nothing. The
// zero fill matters: zfmtpoolfree tells what was made by looking for null pointers and zero
// handles.
void *take(zpool *pool, int64_t bytes) {
  void *b = pool->alloc2(pool, bytes > 0 ? bytes : 1, 0);
  if (b != nullptr) std::memset(b, 0, static_cast<size_t>(bytes > 0 ? bytes : 1));
  return b;
}

// The formatted width H and the raw length G of a variable under the width rule.
void widths(const qvvardesc *desc, int32_t rule, int32_t *h, int32_t *g) {
  *g = desc->charlen;
  // Under rule -2 the variable keeps its own format width and its full stored length; under
  // another rule zclswidth decides the width and the raw length stays charlen.
  if (rule == -2) {
    *h = desc->fmtwidth;
    *g = desc->length;
  } else {
    *h = zclswidth(desc, rule);
  }
}

// Binds one format object per variable for set s; false when the host gives none.
bool bind_set(zfmtpool *p, zfmtset &set) {
  // Each binding leaves its object and handle in the variable's descriptor, where the next set's
  // binding replaces them, so both are copied into the set at once. After a false return the slots
  // not reached are still null, and zfmtpoolfree releases just the ones filled.
  for (int32_t j = 0; j < p->nvars; ++j) {
    int32_t n = p->varnums[j];
    qvfmtbind(qrn_host->task->handle, qvlocale(), p->dataset, 70, &n, 1, 0, p->module);
    qvvardesc *desc = nullptr;
    qvvarinfo(p->dataset, n, &desc);
    if (desc == nullptr || desc->fmtobject == nullptr) return false;
    set.objs[j] = static_cast<qvfmtobject *>(desc->fmtobject);
    set.handles[j] = desc->fmthandle;
  }
  return true;
}

// The release routine is a function pointer 0x60 bytes into the record that o->release points to;
// it gets that record and the object. A null object is accepted because a set whose binding
// stopped halfway has empty slots.
void release_object(qvfmtobject *o) {
  if (o == nullptr || o->release == nullptr) return;
  auto *rel = static_cast<char *>(o->release);
  void (*entry)(void *, qvfmtobject *);
  std::memcpy(&entry, rel + 0x60, sizeof entry);
  if (entry != nullptr) entry(rel, o);
}

// The format object of variable j, ready for one call.
qvfmtobject *prepare(zfmtset *set, int32_t j, const void *value, int32_t len, int32_t width, int32_t dec) {
  // The object is shared by successive calls on the set, so its input, width and output fields are
  // all set again before each run.
  qvfmtobject *o = set->objs[j];
  o->value = value;
  o->valuelen = len;
  o->width = width;
  o->decimals = dec;
  o->out = set->out;
  // Must stay equal to the size zfmtpoolnew takes for set.out, which is two bytes for each
  // position of textarea.
  o->outcap = 2 * set->pool->textarea;
  o->scratch = 0;
  return o;
}

// An empty output counts as failure even when the format returns 0.
bool run(qvfmtobject *o) { return o->format(o, 0) == 0 && o->outlen > 0; }

// Made on first use and then kept in the set until zfmtpoolfree. If the encoding object gives
// none, the slot stays null and the next call tries again.
qvtranscoder *transcoder(zfmtset *set, bool result) {
  qvtranscoder *&t = result ? set->resxc : set->inxc;
  if (t == nullptr) {
    qvencoding *e = set->pool->encobj;
    t = static_cast<qvtranscoder *>(result ? e->make_result_transcoder(e, set->pool->encoding, 0, 0)
                                           : e->make_input_transcoder(e, set->pool->encoding, 0, 0));
  }
  return t;
}

// Formats a character value, transcoding it first when the format wants its own encoding.
int32_t format_char(zfmtset *set, int32_t j, qvfmtobject *o) {
  const zfmtpool *p = set->pool;
  // The raw bytes go straight to the format unless it takes values in encoding 2. The 3 goes back
  // unchanged to the caller of zfmtvalue.
  if (o->valueenc != 2) return run(prepare(set, j, set->raw, set->rawlen, p->widths[j], 0)) ? 0 : 3;
  int64_t n = 0;
  // zfmtvalue has already made inxc when valueenc is 2, so it is not tested here. The output limit
  // follows rawlen, not the size of set->in, so rawlen must not exceed the pool's maxraw.
  if (set->inxc->transcode(set->inxc, set->raw, set->rawlen, set->in, 2 * static_cast<int64_t>(set->rawlen), &n,
                           nullptr) != 0) {
    return 3;
  }
  // The transcoder counts bytes while the format wants two-byte units: 12 bytes become a length of
  // 6.
  return run(prepare(set, j, set->in, static_cast<int32_t>(n / 2), p->widths[j], 0)) ? 0 : 3;
}

}  // namespace

extern "C" {

// Returns a complete pool or null, with the reason in *status. The work runs as a chain of steps
// guarded by ok, so a failure skips the rest and reaches the single clean-up at the end.
zfmtpool *zfmtpoolnew(void *dataset, const int32_t *varnums, int32_t nvars, int32_t nsets, int32_t *status,
                      int32_t widthrule) {
  if (varnums == nullptr || nvars <= 0 || nsets <= 0) {
    *status = zfmt_badarg;
    return nullptr;
  }
  const uint32_t flags = 0;
  zpool *pool = qrn_kernel->namedpool(qrn_kernel, &flags, 0, "Format pool");
  if (pool == nullptr) {
    *status = zfmt_fail;
    return nullptr;
  }
  auto *p = static_cast<zfmtpool *>(take(pool, sizeof(zfmtpool)));
  if (p == nullptr) {
    // No record exists yet for zfmtpoolfree to work from, so the named pool is destroyed directly.
    pool->destroy(pool);
    *status = zfmt_fail;
    return nullptr;
  }
  p->pool = pool;
  p->nsets = nsets;
  p->nvars = nvars;
  p->dataset = dataset;
  *status = zfmt_fail;
  // Four bytes per variable, used for the int32_t arrays here and again for the uint32_t handles
  // of each set.
  const int64_t ints = 4 * static_cast<int64_t>(nvars);
  p->sets = static_cast<zfmtset *>(take(pool, nsets * static_cast<int64_t>(sizeof(zfmtset))));
  p->types = static_cast<int32_t *>(take(pool, ints));
  p->widths = static_cast<int32_t *>(take(pool, ints));
  p->fmtwidths = static_cast<int32_t *>(take(pool, ints));
  p->fmtdecs = static_cast<int32_t *>(take(pool, ints));
  p->varnums = static_cast<int32_t *>(take(pool, ints));
  p->encobj = qrn_kernel->encoding;
  // The allocations are tested together; those that succeeded need no separate release because
  // they go with the pool.
  bool ok = p->sets && p->types && p->widths && p->fmtwidths && p->fmtdecs && p->varnums && p->encobj;
  if (ok) {
    int64_t size = 8;
    if (qrn_kernel->option(qrn_kernel, u"QVLOCALE.SESSION_ENCODING",
                           static_cast<int32_t>(zwcslen(u"QVLOCALE.SESSION_ENCODING")), 3, &p->encoding, &size) != 0) {
      *status = zfmt_noopt;
      ok = false;
    }
  }
  if (ok) {
    p->module = static_cast<qvfmtmodule *>(
        qrn_kernel->load(qrn_kernel, u"qvformat", static_cast<int32_t>(zwcslen(u"qvformat")), nullptr));
    p->context = p->module != nullptr ? p->module->make_context(p->module) : nullptr;
    ok = p->context != nullptr;
    if (ok) p->context->ops->set_locale(p->context, qvlocale());
  }
  // Collects the sizes that the buffers of the sets are cut to. A variable with H = 8 and a format
  // width of 12 raises maxwidth to 8 but textarea to 12.
  for (int32_t j = 0; ok && j < nvars; ++j) {
    qvvardesc *desc = nullptr;
    qvvarinfo(dataset, varnums[j], &desc);
    if (desc == nullptr) {
      ok = false;
      break;
    }
    int32_t h = 0, g = 0;
    widths(desc, widthrule, &h, &g);
    // Recorded only once the descriptor is found. Entries not reached stay 0, and zfmtpoolfree
    // passes over them.
    p->varnums[j] = varnums[j];
    p->types[j] = desc->type;
    p->fmtwidths[j] = desc->fmtwidth;
    p->fmtdecs[j] = desc->fmtdec;
    p->widths[j] = h;
    if (h > p->maxwidth) p->maxwidth = h;
    if (h > p->textarea) p->textarea = h;
    if (desc->fmtwidth > p->textarea) p->textarea = desc->fmtwidth;
    if (g > p->maxraw) p->maxraw = g;
  }
  bool anychar = false;
  for (int32_t j = 0; ok && j < nvars; ++j) anychar = anychar || p->types[j] != qvvar_num;
  // Runs after the measuring loop because the buffers of each set depend on the maxima over the
  // variables. Sets behind a failing one stay zeroed, which the clean-up accepts.
  for (int32_t s = 0; ok && s < nsets; ++s) {
    zfmtset &set = p->sets[s];
    set.pool = p;
    set.objs = static_cast<qvfmtobject **>(take(pool, 8 * static_cast<int64_t>(nvars)));
    set.handles = static_cast<uint32_t *>(take(pool, ints));
    ok = set.objs && set.handles && bind_set(p, set);
    if (!ok) break;
    // A numeric text under result transcoding has the format width, which may pass H.
    set.raw = static_cast<char *>(take(pool, p->maxraw + p->textarea));
    set.out = static_cast<char *>(take(pool, 2 * static_cast<int64_t>(p->textarea)));
    // The input buffer holds two bytes per position of the longer of raw length and width. With
    // numeric variables alone it is not taken and set.in stays null.
    const int32_t larger = p->maxraw > p->maxwidth ? p->maxraw : p->maxwidth;
    if (anychar) set.in = static_cast<char *>(take(pool, 2 * static_cast<int64_t>(larger)));
    ok = set.raw && set.out && (!anychar || set.in);
    // The result area is the tail of the raw block: maxraw bytes for the value, then textarea
    // bytes for the text. A raw value longer than maxraw would run into it.
    if (ok) set.result = set.raw + p->maxraw;
  }
  if (ok) {
    *status = zfmt_ok;
    return p;
  }
  if (*status == zfmt_ok) *status = zfmt_fail;
  // Nothing made here may stay behind: bound objects, the context and the module go too.
  zfmtpoolfree(&p);
  return nullptr;
}

// Also takes a half-built pool from zfmtpoolnew, hence the null tests on the arrays. It clears the
// caller's pointer, so a second call through the same pointer does nothing.
void zfmtpoolfree(zfmtpool **pp) {
  zfmtpool *p = pp != nullptr ? *pp : nullptr;
  if (p == nullptr) return;
  for (int32_t s = 0; p->sets != nullptr && s < p->nsets; ++s) {
    zfmtset &set = p->sets[s];
    for (int32_t j = 0; set.objs != nullptr && j < p->nvars; ++j) release_object(set.objs[j]);
    // Every set's binding has a handle of its own; the descriptor names only the last one.
    for (int32_t j = 0; set.handles != nullptr && j < p->nvars; ++j) {
      if (set.handles[j] != 0) qvfmtfree(set.handles[j]);
      set.handles[j] = 0;
    }
    if (set.resxc != nullptr) set.resxc->release(set.resxc);
    if (set.inxc != nullptr) set.inxc->release(set.inxc);
    set.resxc = set.inxc = nullptr;
  }
  if (p->context != nullptr) p->context->release(p->context);
  if (p->module != nullptr) {
    for (int32_t j = 0; p->varnums != nullptr && j < p->nvars; ++j) {
      qvvardesc *desc = nullptr;
      // A zero marks a variable that zfmtpoolnew did not reach.
      if (p->varnums[j] <= 0) continue;
      qvvarinfo(p->dataset, p->varnums[j], &desc);
      if (desc == nullptr) continue;
      // The descriptor belongs to the data set and outlives this pool, so it must not go on naming
      // an object and a handle that were just released.
      desc->fmthandle = 0;
      desc->fmtobject = nullptr;
      qvfmtsync(p->dataset, 70, &p->varnums[j], 1);
    }
    p->module->head.release(&p->module->head);
  }
  // The record p lies in this pool itself, so the pool goes last and nothing may read p
  // afterwards.
  zpool *pool = p->pool;
  *pp = nullptr;
  pool->destroy(pool);
}

// Formats the value the caller has put in set->num, or in set->raw and set->rawlen, and leaves the
// text in set->result with its length in set->reslen. The text has no terminator. Each call
// overwrites the set's buffers and object fields, so one set must not serve two calls at a time.
int32_t zfmtvalue(zfmtset *set, int32_t j) {
  zfmtpool *p = set != nullptr ? set->pool : nullptr;
  if (p == nullptr) return zfmt_fail;
  if (j < 0 || j >= p->nvars) return zfmt_badarg;
  set->reslen = 0;
  qvfmtobject *o = set->objs[j];
  const bool numeric = p->types[j] == qvvar_num;
  const int32_t h = p->widths[j];
  // Must come before format_char, which uses the input transcoder without a test.
  if (o->valueenc == 2 && transcoder(set, false) == nullptr) return zfmt_fail;
  if (o->resultenc != 2) {
    if (numeric) {
      if (!run(prepare(set, j, &set->num, 8, h, p->fmtdecs[j]))) return zfmt_notext;
    } else {
      const int32_t rc = format_char(set, j, o);
      if (rc != 0) return rc;
    }
    // set->out has twice the room of set->result, so a longer text is cut to textarea.
    const int32_t n = o->outlen < p->textarea ? o->outlen : p->textarea;
    std::memcpy(set->result, set->out, static_cast<size_t>(n));
    set->reslen = n;
    return zfmt_ok;
  }
  if (transcoder(set, true) == nullptr) return zfmt_fail;
  int64_t n = 0;
  if (numeric) {
    // The text in the format width, right-aligned in H; the area behind the blanks bounds it.
    if (!run(prepare(set, j, &set->num, 8, p->fmtwidths[j], p->fmtdecs[j]))) return zfmt_notext;
    // With H = 8 and a text of 5, pad is 3; if textarea is 12, room is 9. A text of 10 gets no pad
    // and may pass H.
    const int32_t pad = o->outlen < h ? h - o->outlen : 0;
    const int32_t room = p->textarea - pad;
    std::memset(set->result, ' ', static_cast<size_t>(pad));
    if (set->resxc->transcode(set->resxc, set->out, 2 * static_cast<int64_t>(o->outlen), set->result + pad, room, &n,
                              nullptr) != 0) {
      set->reslen = 0;
      return zfmt_resxc;
    }
    set->reslen = pad + n;
    return zfmt_ok;
  }
  const int32_t rc = format_char(set, j, o);
  if (rc != 0) return rc;
  const uint32_t st = set->resxc->transcode(set->resxc, set->out, 2 * static_cast<int64_t>(o->outlen), set->result,
                                            p->textarea, &n, nullptr);
  // A substituted character is accepted as long as each two-byte unit gave one byte: 6 units and 6
  // bytes pass, 6 units and 7 bytes return zfmt_resxc. The numeric branch above accepts no status
  // but 0.
  if (st != 0 && !(st == qvst_xc_subst && n == o->outlen)) {
    set->reslen = 0;
    return zfmt_resxc;
  }
  set->reslen = n;
  return zfmt_ok;
}

}  // extern "C"
