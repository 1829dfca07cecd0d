// The threaded levelization: the pass record that carries the workers, their synchronisation
// objects, per-worker trees and row blocks (levpool.cpp), the format pool through which each
// worker formats values itself (fmtpool.cpp), the feeder and the merge (levthread.cpp) and the
// worker (levworker.cpp). Each worker owns its record, block, trees, pools and format set; the
// four objects per worker are the only state shared with the calling thread.
#pragma once

#include <cstdint>

#include "host/data.h"
#include "host/extmods.h"
#include "host/threads.h"
#include "levels/levctx.h"

extern "C" {

struct zdesctx;
struct zfmtpool;

// One worker's set in the format pool.
struct zfmtset {
  char *result;        // the formatted text of the last call
  int64_t reslen;      // 0 after a failure
  double num;          // the numeric value to format
  char *raw;           // largest raw length + largest formatted width bytes
  int32_t rawlen;      // the character value's length in raw
  char *out;           // 2 x largest formatted width: where the format object writes
  char *in;            // a transcoded character value; null without character variables
  qvfmtobject **objs;  // per variable, this set's bound format object
  uint32_t *handles;   // per variable, the handle of that binding
  zfmtpool *pool;
  qvtranscoder *resxc;  // made on first need
  qvtranscoder *inxc;
};

struct zfmtpool {
  uint64_t encoding;  // QVLOCALE.SESSION_ENCODING
  int32_t nsets;
  int32_t nvars;
  int32_t maxwidth;
  int32_t maxraw;
  int32_t *types;   // qvvartype
  int32_t *widths;  // formatted width
  int32_t *fmtwidths;
  int32_t *fmtdecs;
  int32_t *varnums;
  void *dataset;
  zpool *pool;  // the "Format pool"
  qvfmtmodule *module;
  qvencoding *encobj;
  zfmtset *sets;
  qvfmtcontext *context;
  int32_t textarea;  // bytes of a result: the larger of the largest H and format width
};

// Status of zfmtpoolnew and results of zfmtvalue.
enum : int32_t { zfmt_ok = 0, zfmt_fail = 1, zfmt_badarg = 2, zfmt_noopt = 3, zfmt_notext = 3, zfmt_resxc = 4 };

zfmtpool *zfmtpoolnew(void *dataset, const int32_t *varnums, int32_t nvars, int32_t nsets, int32_t *status,
                      int32_t widthrule);
void zfmtpoolfree(zfmtpool **pool);
int32_t zfmtvalue(zfmtset *set, int32_t var);

struct zthrpool;

// A worker's row block: the calling thread fills it while the worker's work object is clear.
struct zthrblock {
  int32_t rows;
  int32_t perblock;
  int32_t handovers;
  int32_t thread;
  int32_t rowsize;
  int32_t *lnodesize;
  int32_t *vnodesize;
  int32_t *rowoff;
  int32_t *vallen;
  uint8_t *buffer;  // perblock x rowsize
  uint8_t *writepos;
  uint8_t *needrows;  // perblock x CLASS count, only with a filter
  zdesinfo *design;
  zlevctx *lctx;
  int32_t *nodesizes;  // combination pass: the state's node size per effect
};

struct zthrrec {
  zthrblock *block;
  zfmtset *fmt;
  uint8_t **lblocks;  // per CLASS variable: current block of level nodes
  uint8_t **vblocks;  // per CLASS variable: current block of value nodes
  qvsyncobj *work;
  qvsyncobj *fail;
  qvsyncobj *end;
  qvsyncobj *stop;
  qvworker *handle;
  qvtree **ltrees;
  qvtree **vtrees;
  zpool **lpools;
  zpool **vpools;
  char *recovery;   // the worker's recovery point
  int32_t errcode;  // host error number + 1 after an error inside the worker
  void *registration;
  int32_t *lcap, *lused;
  int32_t *vcap, *vused;
  char *scratch;  // a character value blank-filled to the largest length
  zthrpool *owner;
  // The combination pass, per effect with CLASS members: the worker's tree of keys, the pool
  // of its nodes, the block being filled with its capacity and nodes used; and the record
  // being turned into keys.
  qvtree **ctrees;
  zpool **cpools;
  uint8_t **cblocks;
  int32_t *ccap, *cused;
  int32_t *levcopy;
};

// The combination pass's names for the same records: a worker's buffer and its own record.
typedef zthrblock zthrbuf;
typedef zthrrec zthrslot;

struct zthrpool {
  int64_t obscount;
  uint8_t running;
  uint8_t keepvals;  // worker 0's value trees survive the pass
  uint8_t setup;
  uint8_t started;
  uint8_t valskept;
  uint8_t keepreq;  // set by the owner; levelization never sets it
  uint8_t owned;    // made by zlevpool for its context, freed with it
  int32_t rowsize;
  int32_t passerr;
  int32_t nclass;
  int32_t nthreads;  // 0 disables the threaded path
  int32_t maxcharlen;
  int32_t compute;  // 1: thread count and rows per block are computed at set-up
  int32_t perblock;
  int32_t *rowoff;
  int32_t *lnodesize;
  int32_t *vnodesize;
  int32_t *vallen;
  zpool *pool;  // "Levelize pool"
  qvworker **handles;
  qvtreemodule *treemod;
  qvhashmodule *hashmod;
  zthrblock *blocks;
  zthrrec *recs;
  zfmtpool *fmtpool;
  // The combination pass (design/comb/combpass.cpp) on the same workers' records.
  uint8_t combsetup;   // its set-up completed
  int32_t neffects;    // effects with CLASS members
  int32_t *cnodesize;  // bytes of one combination node per such effect
  double *numslots;    // the fetched value of each numeric CLASS variable
  zlevraw *charslots;  // and of each character one
};

// Fixed layout of a worker's level node and value nodes (the tree module owns 16 bytes).
inline constexpr int32_t zthr_lkeyoff = 64;
inline constexpr int32_t zthr_numvkeyoff = 16;
inline constexpr int32_t zthr_charvkeyoff = 32;
inline constexpr int32_t zthr_lnodes = 50;  // nodes per block
inline constexpr int32_t zthr_vnodes = 25;

struct zthrlnode {
  uint8_t links[16];
  int64_t freq;
  int64_t first;  // smallest observation number seen
  double num;
  int32_t rawlen;
  int32_t reserved44;
  char *raw;  // behind the key
  char *key;  // at zthr_lkeyoff
};

// 1 when the threaded path is ready, 0 to levelize serially.
int32_t zlevpool(zdesctx *ctx, zlevctx *lctx);
// Mode 0 ends a pass (worker 0's value trees may stay), mode 1 abandons it.
void zlevpoolend(zthrpool *rec, zdesinfo *design, int32_t mode);
// Releases what a teardown that kept worker 0's value trees left: those trees and pools, the
// Levelize pool and both modules.
void zlevpoolkept(zthrpool *rec);

// The threaded pass: 0 when the levels are merged into the context, else the pass failed,
// was torn down, and the caller levelizes serially.
int32_t zlevthreaded(zlevctx *ctx, zdesinfo *design);
// Numbers worker 0's kept value trees of CLASS variable j after its levels are ordered.
void zlevnumber(zlevctx *ctx, zdesinfo *design, int32_t j);

int32_t zlevthrd(void *rec);
}  // extern "C"

// What both threaded passes take their records from: zero-filled memory of the pass's pool for
// count items (at least one byte; null on failure), an unnamed kernel pool for a worker's
// trees, and node sizes rounded up to 8 bytes.
void *zthrzeroed(zthrpool *r, int64_t bytes);
template <typename T>
T *zthrtakeof(zthrpool *r, int64_t count) {
  return static_cast<T *>(zthrzeroed(r, count * static_cast<int64_t>(sizeof(T))));
}
zpool *zthrunnamedpool();
inline int32_t zthrround8(int64_t n) { return static_cast<int32_t>((n + 7) / 8 * 8); }

// Starts worker t of a threaded pass running body: its objects, its thread, the handle.
bool zthrstartone(zthrpool *r, int32_t t, qvworkerstart body);
// Runs a started worker until stopped or failed, one unit of work per wake-up.
int32_t zthrserve(zthrrec *w, uint32_t (*one)(zthrrec &), bool hand_back_empty);

// The feeder's side, for the levelization and the combination scan alike.
// Block t, emptied for the feeder to fill: the feeder, never the worker, empties a block, so
// the worker may be given new work the moment it clears its work object.
zthrblock *zthrtake(zthrpool *r, int32_t t);
// Hands the full block *b to worker *cur, then takes the first idle worker (polling over and
// over) and its block into *cur and *b; false as soon as a worker has failed, its host error
// in *failure.
bool zthrnext(zthrpool *r, zthrblock **b, int32_t *cur, uint32_t *failure);
// Hands the last block to worker cur and waits until no worker holds a block; false as soon
// as a worker has failed.
bool zthrlast(zthrpool *r, zthrblock *b, int32_t cur, uint32_t *failure);

extern "C" {
int32_t zthrdgo(void *hostobj, void *rec, int32_t number, void *detail);

// Shared with the serial pass: the acceptance test, the frequency and the ranges.
bool zlevcomplete(const zlevctx *ctx, const zdesinfo *design);
int64_t zlevfreq(const zdesinfo *design, double value);
void zlevranges(zlevctx *ctx, const zdesinfo *design);

}  // extern "C"

static_assert(offsetof(zthrlnode, freq) == 16);
static_assert(offsetof(zthrlnode, first) == 24);
static_assert(offsetof(zthrlnode, num) == 32);
static_assert(offsetof(zthrlnode, rawlen) == 40);
static_assert(offsetof(zthrlnode, raw) == 48);
static_assert(offsetof(zthrlnode, key) == 56);
static_assert(sizeof(zthrlnode) == zthr_lkeyoff);
