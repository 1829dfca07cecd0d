// Set-up and teardown of the threaded levelization: the workers with their four objects each,
// per-worker trees and node blocks, the row layout and block size, and the format pool. A
// set-up that cannot finish tears down what it made and leaves the pass serial without a word.
#include <cstring>
#include <initializer_list>
#include <thread>

#include "base/bytes.h"
#include "base/globals.h"
#include "base/messages.h"
#include "base/objmsg.h"
#include "base/services.h"
#include "base/threadopt.h"
#include "design/record/desctx.h"
#include "host/failure.h"
#include "levels/levthr.h"

namespace {

// A variable without a descriptor counts as not numeric, so callers that need the descriptor test
// for it themselves.
bool numeric(const zclsvar &c) { return c.desc != nullptr && c.desc->type == qvvar_num; }

// Does nothing for a null block or once the pool is gone, so teardown can run over a set-up that
// stopped halfway.
void give(zthrpool *r, void *b) {
  if (b != nullptr && r->pool != nullptr) r->pool->free2(r->pool, b);
}

qvsyncobj *object() {
  const qvsyncspec zero{};
  return static_cast<qvsyncobj *>(qrn_kernel->poolobj(qrn_kernel, &zero, 0, 0));
}

void *load(const char16_t *name) {
  return qrn_kernel->load(qrn_kernel, name, static_cast<int32_t>(zwcslen(name)), nullptr);
}

// A tree and a pool are destroyed once: the pointer goes with the first destroy.
void destroy_tree(qvtree *&t) {
  if (t == nullptr) return;
  t->state = nullptr;
  t->destroy(t);
  t = nullptr;
}

void destroy_pool(zpool *&p) {
  if (p == nullptr) return;
  p->destroy(p);
  p = nullptr;
}

// An object that is still set is reset before its release. The pointer is taken by reference and
// cleared, which lets stop_workers and zlevpoolend both go over the same four objects without a
// second release.
void release_object(qvsyncobj *&o) {
  if (o == nullptr) return;
  if (o->test(o, nullptr) != 0) o->reset(o);
  o->release(o);
  o = nullptr;
}

// Pass error code and message of a worker's thread error code.
int32_t mapped(int32_t code) {
  // Two runs of consecutive messages: code 3 gives msg_effect_worker_host_error + 2 and code 12
  // gives msg_effect_worker_host_error_11 + 1. Code 10 and anything outside both runs fall through
  // to the general message.
  if (code >= 1 && code <= 9) return msg_effect_worker_host_error + (code - 1);
  if (code >= 11 && code <= 13) return msg_effect_worker_host_error_11 + (code - 11);
  return msg_effect_worker_failed;
}

// The answer becomes r->keepvals, which makes set_up load the hash module and makes a mode 0
// zlevpoolend spare worker 0's value trees. A full rank design says no even when keepreq asks for
// them.
bool keep_value_trees(const zthrpool *r, const zdesinfo *d) {
  // Only a design that is not full rank scans level combinations with these trees.
  if ((d->flags & zdes_fullrank) != 0) return false;
  if (r->keepreq == 1) return true;
  for (int32_t e = 0; e < d->neffects; ++e) {
    if (d->effects[e].nclsm > 0) return true;
  }
  return false;
}

// Rows per block: two blocks per worker below 200000 observations, four from there on, within
// a fifth of a quarter of the host's memory for all blocks, at least 20.
int32_t rows_per_block(zthrpool *r, const zlevctx *lctx, void *dataset) {
  const int64_t kb = qvmemkb(nullptr);
  const double m = static_cast<double>(kb) * 256.0;
  const double t = r->nthreads;
  // Bytes one row costs: its values, plus one needrows byte per CLASS variable when a filter is
  // present, matching what make_blocks allocates.
  const double c = r->rowsize + (lctx->filter != nullptr ? r->nclass : 0);
  // A block size given beforehand is kept unless all blocks together would pass the whole quarter
  // of memory. The fifth and the minimum of 20 do not apply here; the floor is one row.
  if (r->compute == 0 && r->perblock > 0) {
    double rows = r->perblock;
    if (rows * t * c > m) rows = static_cast<double>(static_cast<int64_t>(m / (t * c)));
    return rows < 1 ? 1 : static_cast<int32_t>(rows);
  }
  const int64_t n = dataset != nullptr ? qvdsinfo(dataset, qvdsinfo_nobs, nullptr) : 0;
  // 1000 rows stand in when the number of observations is unknown or there is no data set. With 4
  // workers, 100000 observations give 100000 / 8 = 12500 rows and 400000 give 400000 / 16 = 25000.
  int64_t want = 1000;
  if (n > 0) want = n < 200000 ? n / (2 * r->nthreads) : n / (4 * r->nthreads);
  // For 1048576 kb, m is 268435456; with 4 workers and 64 bytes a row the bound is 268435456 /
  // 1280, cut to 209715 rows.
  const double q = static_cast<double>(static_cast<int64_t>(m / (5.0 * t * c)));
  double rows = static_cast<double>(want) < q ? static_cast<double>(want) : q;
  // The floor comes after the memory bound and so overrides it. The cap that follows keeps rows
  // times row bytes within a 32-bit signed integer.
  if (rows < 20) rows = 20;
  if (rows > 0x7fffffff / (c > 0 ? c : 1)) rows = 0x7fffffff / (c > 0 ? c : 1);
  return static_cast<int32_t>(rows);
}

// Per thread: pools, the recovery buffer, the four objects and the worker.
bool start_workers(zthrpool *r, zdesinfo *d) {
  // Threads start here while their trees, block and format set are still to be made; the later
  // steps of set_up fill those into the same records.
  const int32_t nc = d->nclass;
  for (int32_t t = 0; t < r->nthreads; ++t) {
    zthrrec &w = r->recs[t];
    w.owner = r;
    w.lpools = zthrtakeof<zpool *>(r, nc);
    w.vpools = zthrtakeof<zpool *>(r, nc);
    w.recovery = zthrtakeof<char>(r, 656);
    if (!w.lpools || !w.vpools || !w.recovery) return false;
    for (int32_t i = 0; i < nc; ++i) {
      // Pools are separate per worker and variable, so that teardown can destroy them one at a
      // time and leave worker 0's value pools standing.
      w.lpools[i] = zthrunnamedpool();
      w.vpools[i] = zthrunnamedpool();
      if (!w.lpools[i] || !w.vpools[i]) return false;
      // The design is shared by the workers, so its order letters are settled once, during worker
      // 0's turn; a letter outside the list becomes the design's default.
      if (t == 0 && std::strchr("MFDXYZI", d->classes[i].order) == nullptr) d->classes[i].order = d->deforder;
    }
    if (!zthrstartone(r, t, zlevthrd)) return false;
  }
  return true;
}

// Gives each CLASS value its offset in a buffered row, behind a head of 8 bytes, or 16 with a FREQ
// variable. With FREQ, a numeric variable and a 16-byte character one, the offsets are 16 and 24
// and the row takes 40 bytes. Must run before make_trees, which uses vallen and maxcharlen, and
// before rows_per_block, which uses rowsize.
void lay_out_rows(zthrpool *r, zdesinfo *d) {
  int32_t size = d->freqvar != nullptr ? 16 : 8;
  r->maxcharlen = 0;
  for (int32_t i = 0; i < d->nclass; ++i) {
    const zclsvar &c = d->classes[i];
    if (c.desc == nullptr) continue;
    r->rowoff[i] = size;
    r->vallen[i] = numeric(c) ? 8 : c.desc->charlen;
    size += zthrround8(r->vallen[i]);
    if (!numeric(c) && c.desc->charlen > r->maxcharlen) r->maxcharlen = c.desc->charlen;
  }
  r->rowsize = size;
  r->nclass = d->nclass;
}

// Gives each worker two trees per CLASS variable, one keyed by maxwidth bytes and one keyed by the
// value itself, a double or maxcharlen bytes. The first block of nodes for each tree is allocated
// here too, so a worker has its own nodes and shares none with the others.
bool make_trees(zthrpool *r, zdesinfo *d) {
  const int32_t nc = d->nclass;
  const qvtreespec lspec{d->maxwidth, zthr_lkeyoff, qvtree_bytes, 1};
  const qvtreespec nspec{1, zthr_numvkeyoff, qvtree_double, 1};
  const qvtreespec cspec{r->maxcharlen, zthr_charvkeyoff, qvtree_bytes, 1};
  bool anychar = false;
  for (int32_t t = 0; t < r->nthreads; ++t) {
    zthrrec &w = r->recs[t];
    w.ltrees = zthrtakeof<qvtree *>(r, nc);
    w.lcap = zthrtakeof<int32_t>(r, nc);
    w.lused = zthrtakeof<int32_t>(r, nc);
    w.lblocks = zthrtakeof<uint8_t *>(r, nc);
    w.vtrees = zthrtakeof<qvtree *>(r, nc);
    w.vcap = zthrtakeof<int32_t>(r, nc);
    w.vused = zthrtakeof<int32_t>(r, nc);
    w.vblocks = zthrtakeof<uint8_t *>(r, nc);
    if (!w.ltrees || !w.lcap || !w.lused || !w.lblocks || !w.vtrees || !w.vcap || !w.vused || !w.vblocks) return false;
    for (int32_t i = 0; i < nc; ++i) {
      const zclsvar &c = d->classes[i];
      if (c.desc == nullptr) continue;
      const bool num = numeric(c);
      anychar = anychar || !num;
      // Node sizes are the same for all workers and are set during worker 0's turn, ahead of the
      // allocations below that multiply by them. Character value nodes reserve maxcharlen bytes
      // even for a shorter variable, because cspec compares that many.
      if (t == 0) {
        r->lnodesize[i] = zthrround8(d->maxwidth + 72 + (num ? 0 : r->vallen[i]));
        r->vnodesize[i] = num ? zthrround8(c.width + 32) : zthrround8(c.width + r->maxcharlen + 40);
      }
      w.lcap[i] = zthr_lnodes;
      w.ltrees[i] = r->treemod->create(r->treemod, &lspec, nullptr, nullptr);
      w.lblocks[i] =
          static_cast<uint8_t *>(w.lpools[i]->alloc2(w.lpools[i], zthr_lnodes * int64_t{r->lnodesize[i]}, 0));
      w.vcap[i] = zthr_vnodes;
      w.vtrees[i] = r->treemod->create(r->treemod, num ? &nspec : &cspec, nullptr, nullptr);
      w.vblocks[i] =
          static_cast<uint8_t *>(w.vpools[i]->alloc2(w.vpools[i], zthr_vnodes * int64_t{r->vnodesize[i]}, 0));
      if (!w.ltrees[i] || !w.lblocks[i] || !w.vtrees[i] || !w.vblocks[i]) return false;
    }
    // One scratch buffer per worker, wide enough for the longest character variable, serves all
    // its character variables.
    if (anychar) {
      if (r->maxcharlen <= 0) return false;
      w.scratch = zthrtakeof<char>(r, r->maxcharlen);
      if (!w.scratch) return false;
    }
  }
  return true;
}

// The blocks point at the offset, length and node size arrays of the pool record rather than
// holding copies, so those arrays must outlast the workers' use of them.
bool make_blocks(zthrpool *r, zdesinfo *d, zlevctx *lctx) {
  for (int32_t t = 0; t < r->nthreads; ++t) {
    zthrblock &b = r->blocks[t];
    b.thread = t;
    b.rowsize = r->rowsize;
    b.perblock = r->perblock;
    b.lnodesize = r->lnodesize;
    b.vnodesize = r->vnodesize;
    b.rowoff = r->rowoff;
    b.vallen = r->vallen;
    b.design = d;
    b.lctx = lctx;
    // The product is formed in 64 bits, and an empty row or block makes the set-up fail instead of
    // allocating nothing.
    const int64_t bytes = int64_t{r->perblock} * r->rowsize;
    if (bytes <= 0) return false;
    b.buffer = zthrtakeof<uint8_t>(r, bytes);
    if (!b.buffer) return false;
    b.writepos = b.buffer;
    if (lctx->filter != nullptr) {
      b.needrows = zthrtakeof<uint8_t>(r, int64_t{r->perblock} * r->nclass);
      if (!b.needrows) return false;
    }
    r->recs[t].block = &b;
  }
  return true;
}

// Reads the descriptors without a test, relying on zlevpool having turned away designs where a
// CLASS variable lacks one.
bool make_formats(zthrpool *r, zdesinfo *d, void *dataset) {
  auto *numbers = zthrtakeof<int32_t>(r, d->nclass);
  if (numbers == nullptr) return false;
  for (int32_t i = 0; i < d->nclass; ++i) numbers[i] = d->classes[i].desc->varnum;
  int32_t status = 0;
  r->fmtpool = zfmtpoolnew(dataset, numbers, d->nclass, r->nthreads, &status, d->widthrule);
  give(r, numbers);
  if (r->fmtpool == nullptr || status != 0) return false;
  for (int32_t t = 0; t < r->nthreads; ++t) r->recs[t].fmt = &r->fmtpool->sets[t];
  return true;
}

// Returns false at the first step that fails and cleans up nothing itself; zlevpool then calls
// zlevpoolend. The steps build on each other: records before workers, row layout before trees and
// block size, block size before the buffers.
bool set_up(zdesctx *ctx, zlevctx *lctx, zthrpool *r) {
  zdesinfo *d = ctx->design;
  // The thread options are asked when the count is to be computed or none is set; 4 processors
  // give 8 workers. Leaving here happens before the pool is made.
  if (r->compute == 1 || r->nthreads <= 0) {
    uint8_t on = 0;
    int32_t cpus = 0;
    zthreadopts(&on, &cpus);
    if (on == 0) return false;
    r->nthreads = 2 * cpus;
    if (r->nthreads <= 0) return false;
  }
  r->keepvals = keep_value_trees(r, d) ? 1 : 0;
  const uint32_t flags = 0;
  r->pool = qrn_kernel->namedpool(qrn_kernel, &flags, 0, "Levelize pool");
  if (r->pool == nullptr) return false;
  r->handles = zthrtakeof<qvworker *>(r, r->nthreads);
  r->recs = zthrtakeof<zthrrec>(r, r->nthreads);
  r->blocks = zthrtakeof<zthrblock>(r, r->nthreads);
  r->rowoff = zthrtakeof<int32_t>(r, d->nclass);
  r->lnodesize = zthrtakeof<int32_t>(r, d->nclass);
  r->vnodesize = zthrtakeof<int32_t>(r, d->nclass);
  r->vallen = zthrtakeof<int32_t>(r, d->nclass);
  if (!r->handles || !r->recs || !r->blocks || !r->rowoff || !r->lnodesize || !r->vnodesize || !r->vallen) return false;
  if (!start_workers(r, d)) return false;
  lay_out_rows(r, d);
  r->treemod = static_cast<qvtreemodule *>(load(u"qvsorttree"));
  if (r->treemod == nullptr || !make_trees(r, d)) return false;
  if (r->keepvals != 0) {
    r->hashmod = static_cast<qvhashmodule *>(load(u"qvlevels"));
    if (r->hashmod == nullptr) return false;
  }
  r->perblock = rows_per_block(r, lctx, ctx->src != nullptr ? ctx->src->dataset : nullptr);
  if (!make_blocks(r, d, lctx)) return false;
  return make_formats(r, d, ctx->src != nullptr ? ctx->src->dataset : nullptr);
}

// Stops every worker and accounts for the ones that failed.
void stop_workers(zthrpool *r, zdesinfo *d) {
  bool told = false;
  for (int32_t t = 0; r->recs != nullptr && t < r->nthreads; ++t) {
    zthrrec &w = r->recs[t];
    // No handle means the worker never started or was stopped already; objects it may still have
    // are released by zlevpoolend.
    if (w.handle == nullptr) continue;
    w.handle->wake(w.handle, nullptr, nullptr);
    // The wait for the end object must come before the error code is read and the objects are
    // released, since until then the thread may still be using them.
    w.stop->set(w.stop, 0);
    while (w.end->test(w.end, nullptr) == 0) std::this_thread::yield();
    // Worker codes replace the pass error only when it is already above 1; if several workers have
    // a code, the last one in order decides.
    if (r->passerr > 1 && w.errcode != 0) r->passerr = mapped(w.errcode);
    if (w.fail->test(w.fail, nullptr) != 0) {
      // The message appears once however many workers failed, and the severity is only ever
      // raised.
      if (!told) qvmsg(qvcat_effects, msg_effect_worker_stopped_early);
      told = true;
      d->severity = zmax(d->severity, qvrc_optfail);
    }
    for (qvsyncobj **o : {&w.work, &w.fail, &w.stop, &w.end}) release_object(*o);
    w.handle->release(w.handle);
    w.handle = nullptr;
    if (r->handles != nullptr) r->handles[t] = nullptr;
  }
  r->running = 0;
  if (r->passerr >= msg_effect_worker_host_error) {
    qvmsg(qvcat_effects, r->passerr);
    d->severity = zmax(d->severity, qvrc_optfail);
  }
}

// Worker 0's value trees and pools of every CLASS variable.
void destroy_kept(zthrpool *r) {
  // The records lie in r->pool, so this has to run before release_all destroys it.
  if (r->recs == nullptr) return;
  zthrrec &w = r->recs[0];
  for (int32_t i = 0; i < r->nclass; ++i) {
    if (w.vtrees != nullptr) destroy_tree(w.vtrees[i]);
    if (w.vpools != nullptr) destroy_pool(w.vpools[i]);
  }
}

// Arrays taken from r->pool go with it, and their pointers are merely cleared. Trees and
// per-variable pools must be destroyed earlier, because the records that lead to them vanish here
// and the tree module is released. The zthrpool itself stays for the next set-up.
void release_all(zthrpool *r) {
  destroy_pool(r->pool);
  if (r->treemod != nullptr) r->treemod->head.release(&r->treemod->head);
  if (r->hashmod != nullptr) r->hashmod->head.release(&r->hashmod->head);
  r->treemod = nullptr;
  r->hashmod = nullptr;
  r->handles = nullptr;
  r->recs = nullptr;
  r->blocks = nullptr;
  r->rowoff = r->lnodesize = r->vnodesize = r->vallen = nullptr;
  r->fmtpool = nullptr;
  r->cnodesize = nullptr;
  r->numslots = nullptr;
  r->charslots = nullptr;
  r->neffects = 0;
  r->combsetup = 0;
  r->setup = 0;
  r->valskept = 0;
  r->nclass = 0;
}

}  // namespace

void *zthrzeroed(zthrpool *r, int64_t bytes) {
  // A request for zero bytes still gets a block, so a null result means failure and not an empty
  // array.
  if (bytes <= 0) bytes = 1;
  void *b = r->pool->alloc2(r->pool, bytes, 0x80000000u);
  if (b != nullptr) std::memset(b, 0, static_cast<size_t>(bytes));
  return b;
}

zpool *zthrunnamedpool() {
  const uint32_t flags = 0x10000001u;
  return qrn_kernel->namedpool(qrn_kernel, &flags, 0, nullptr);
}

// Worker t's four objects and its thread, for either threaded pass; set-up marks the pool
// started at once, so a set-up that fails at a later worker stops this one.
bool zthrstartone(zthrpool *r, int32_t t, qvworkerstart body) {
  // The thread receives the address of this record, so the record array must stay in place until
  // the thread has ended. When something fails, the objects already made stay in the record for
  // zlevpoolend to release.
  zthrrec &w = r->recs[t];
  w.work = object();
  w.fail = object();
  w.end = object();
  w.stop = object();
  if (!w.work || !w.fail || !w.end || !w.stop) return false;
  qvworkerspec plan{};
  plan.start = body;
  plan.arg = &w;
  plan.end = w.end;
  plan.flags = qvworker_stepowned;
  w.handle = static_cast<qvworker *>(qrn_kernel->worker(qrn_kernel, &plan, 0, 0));
  if (w.handle == nullptr) return false;
  r->handles[t] = w.handle;
  r->started = 1;
  return true;
}

extern "C" {

// Returns 1 with a threaded pass ready and 0 when the pass is to run serially. The zthrpool is
// made on first need and kept in ctx->scanstate, so later calls reuse it.
int32_t zlevpool(zdesctx *ctx, zlevctx *lctx) {
  zdesinfo *d = ctx->design;
  zthrpool *r = ctx->scanstate;
  bool usable = ctx->threaded != 0 && d->nclass > 0;
  for (int32_t i = 0; usable && i < d->nclass; ++i) {
    usable = d->classes[i].desc != nullptr && d->classes[i].desc->varnum > 0;
  }
  if (usable) {
    if (r == nullptr) {
      zpool *hp = qrn_host->hostpool;
      r = static_cast<zthrpool *>(hp->alloc(hp, sizeof(zthrpool), zpool_zeroed));
      if (r != nullptr) {
        std::memset(r, 0, sizeof *r);
        r->compute = 1;
        r->owned = 1;
        ctx->scanstate = r;
      }
    }
    usable = r != nullptr;
  }
  if (usable) {
    // What an earlier group's pass kept goes before anything new is made.
    if (r->setup != 0) zlevpoolkept(r);
    r->passerr = 0;
    r->keepvals = r->setup = r->started = 0;
    // Set before the outcome is known; after a failure the zero thread count below is what sends
    // zlevpass down its serial path.
    lctx->thrpool = r;
    if (set_up(ctx, lctx, r)) {
      r->setup = 1;
      return 1;
    }
  }
  // Mode 1 keeps nothing, whatever keepvals says. The test skips teardown when set-up stopped
  // before a pool or a thread existed.
  if (r != nullptr && (r->pool != nullptr || r->started != 0)) zlevpoolend(r, d, 1);
  ctx->threaded = 0;
  if (r != nullptr) {
    r->nthreads = 0;
    r->passerr = 1;
  }
  return 0;
}

// Workers are stopped first, since they use the trees destroyed below. Mode 0 with keepvals spares
// worker 0's value trees and pools together with the records that hold them; otherwise these go as
// well.
void zlevpoolend(zthrpool *r, zdesinfo *d, int32_t mode) {
  if (r->running != 0 || r->started != 0) stop_workers(r, d);
  const bool keep = mode == 0 && r->keepvals != 0;
  for (int32_t t = 0; r->recs != nullptr && t < r->nthreads; ++t) {
    zthrrec &w = r->recs[t];
    for (int32_t k = 0; k < r->neffects; ++k) {
      if (w.ctrees != nullptr) destroy_tree(w.ctrees[k]);
      if (w.cpools != nullptr) destroy_pool(w.cpools[k]);
    }
    for (int32_t i = 0; i < r->nclass; ++i) {
      if (w.ltrees != nullptr) destroy_tree(w.ltrees[i]);
      if (w.lpools != nullptr) destroy_pool(w.lpools[i]);
      if (t == 0 && keep) continue;
      if (w.vtrees != nullptr) destroy_tree(w.vtrees[i]);
      if (w.vpools != nullptr) destroy_pool(w.vpools[i]);
    }
    // The pool outlives this call when trees are kept, so the large buffers are handed back one by
    // one; without that they go with the pool in release_all.
    if (keep) {
      give(r, w.block != nullptr ? w.block->buffer : nullptr);
      give(r, w.block != nullptr ? w.block->needrows : nullptr);
      if (w.block != nullptr) w.block->buffer = w.block->needrows = nullptr;
      for (void *a : {static_cast<void *>(w.lblocks), static_cast<void *>(w.lcap), static_cast<void *>(w.lused),
                      static_cast<void *>(w.vcap), static_cast<void *>(w.vused)}) {
        give(r, a);
      }
      w.lblocks = nullptr;
      w.lcap = w.lused = w.vcap = w.vused = nullptr;
    }
    give(r, w.recovery);
    w.recovery = nullptr;
    // Matters for a worker whose thread was never created; for stopped workers the pointers are
    // already null.
    for (qvsyncobj **o : {&w.work, &w.fail, &w.stop, &w.end}) release_object(*o);
  }
  if (keep) r->valskept = 1;
  r->started = 0;
  if (r->pool != nullptr) zfmtpoolfree(&r->fmtpool);
  // With keepreq alone the pool and records also survive, but valskept stays unset. The vnodesize
  // array is left in place, and zlevpoolkept finishes the job later.
  if (mode == 0 && (r->keepvals != 0 || r->keepreq != 0)) {
    for (void *a : {static_cast<void *>(r->handles), static_cast<void *>(r->rowoff), static_cast<void *>(r->lnodesize),
                    static_cast<void *>(r->vallen)}) {
      give(r, a);
    }
    r->handles = nullptr;
    r->rowoff = r->lnodesize = r->vallen = nullptr;
    return;
  }
  release_all(r);
}

// Second half of a mode 0 teardown, which zlevpool also runs before a new set-up if the last one
// succeeded and was not fully released.
void zlevpoolkept(zthrpool *r) {
  if (r == nullptr) return;
  if (r->valskept != 0) destroy_kept(r);
  release_all(r);
}

}  // extern "C"
