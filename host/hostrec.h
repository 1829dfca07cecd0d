// The host record handed to mcn_main, the current task record, memory pools, the kernel
// object and the session's text-encoding object.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct qvclass;
struct zparsectl;

// ---- memory pools --------------------------------------------------------------------
// A pool is driven through the entries at its start. The procedure's pools use the first two
// (allocate, free); pools made through the kernel use destroy (qvpool_delete), allocate2 and
// free2, and their parent's current entry. Every host pool carries all of them, so either way
// of driving it works.
struct zpool;
typedef void *(*zpool_alloc_fn)(struct zpool *pool, int64_t size, uint32_t flags);
typedef int32_t (*zpool_free_fn)(struct zpool *pool, void *block, int64_t size, int32_t mode);
typedef void (*zpool_destroy_fn)(struct zpool *pool);
typedef void *(*zpool_alloc2_fn)(struct zpool *pool, int64_t size, uint32_t flags);
typedef void (*zpool_free2_fn)(struct zpool *pool, void *block);
typedef struct zpool *(*zpool_current_fn)(struct zpool *pool, struct zpool *child, int32_t flags);

struct zpool {
  zpool_alloc_fn alloc;      // +0x00 (pool, size, flags): null on failure
  zpool_free_fn free;        // +0x08 (pool, block, size or -1, mode)
  zpool_destroy_fn destroy;  // +0x10 deletes the pool with all its blocks
  zpool_alloc2_fn alloc2;    // +0x18 kernel-pool allocate (pool, size, flags)
  zpool_free2_fn free2;      // +0x20 kernel-pool free (pool, block)
  void *host;                // +0x28 the host's own pool object
  zpool_current_fn current;  // +0x30 qvpool_current: (parent, child or null, 0) makes child
                             //       the parent's current pool; gives the one before
};

// Allocation flags. The host reads only the zero bit; the module's requests carry the kind of
// block in the bits above it too, which the host passes over, and take one of the names below.
inline constexpr uint32_t zpool_zero = 0x0002;         // zero-filled block
inline constexpr uint32_t zpool_plain = 0x3004;        // a block the caller fills itself
inline constexpr uint32_t zpool_zeroed = 0x3006;       // a zero-filled block
inline constexpr uint32_t zpool_zeroed_node = 0x2002;  // a zero-filled tree node or key buffer

// ---- the current task ---------------------------------------------------------------------
// The parse context of a step: the procedure's control block hangs on it.
struct qvparsectx {
  struct zparsectl *ctl;  // the module's parse control block
  void *procstate;        // the procedure state of the run
  void *host;             // the host's parser of the step
};

struct qvtask {
  void *handle;              // the task handle handed to services that take one
  struct zpool *pool;        // the task pool: lives as long as the step
  struct qvparsectx *parse;  // the parse context of the step
  void *symtab;              // the macro symbol table
};

// ---- the kernel object and the session encoding ----------------------------------------------
// A service for measuring and cutting texts by characters of the session encoding.
struct qvmeasure {
  int32_t (*width)(struct qvmeasure *m, const char *text, int32_t bytes);  // characters
  int32_t (*cut)(struct qvmeasure *m, const char *text, int32_t bytes,     // bytes of the
                 int32_t chars);                                           // first chars
  void (*release)(struct qvmeasure *m);
};

struct qvencoding {
  struct qvclass *cls;  // +0x00
  void *reserved08;
  void (*release)(struct qvencoding *enc);                // +0x10
  int32_t (*maxbytes)(struct qvencoding *enc);            // +0x18 bytes per character, at most
  struct qvmeasure *(*measurer)(struct qvencoding *enc);  // +0x20
  uint32_t natcmp;                                        // +0x28 national-language compare
  uint32_t reserved2c;
  void *reserved30[9];
  void *(*make_input_transcoder)(struct qvencoding *enc, uint64_t encoding, int32_t a,
                                 int32_t b);  // +0x78
  void *(*make_result_transcoder)(struct qvencoding *enc, uint64_t encoding, int32_t a,
                                  int32_t b);  // +0x80
};

typedef void *(*qvk_poolobj_fn)(struct qvkernel *k, const void *settings, int32_t a, int32_t b);
typedef struct zpool *(*qvk_pool_fn)(struct qvkernel *k, void *desc, struct zpool *parent, int32_t a);
typedef struct zpool *(*qvk_namedpool_fn)(struct qvkernel *k, const uint32_t *flags, int32_t a, const char *name);
typedef void *(*qvk_load_fn)(struct qvkernel *k, const char16_t *name, int32_t length, struct zpool *pool);
typedef void *(*qvk_worker_fn)(struct qvkernel *k, const void *settings, int32_t a, int32_t b);
typedef void *(*qvk_lookup_fn)(struct qvkernel *k, int32_t code, void *a, void *b);
typedef int32_t (*qvk_option_fn)(struct qvkernel *k, const char16_t *name, int32_t length, int32_t kind, void *out,
                                 int64_t *size);
typedef int32_t (*qvk_ctl_fn)(int32_t code, uint32_t *result, uint32_t flags);

struct qvkernel {
  struct qvclass *cls;  // +0x000
  void *reserved008;
  qvk_poolobj_fn poolobj;  // +0x010 synchronisation object for a worker
  void *reserved018[2];
  qvk_pool_fn pool;            // +0x028 pool under the kernel's parent pool
  qvk_namedpool_fn namedpool;  // +0x030
  void *reserved038[2];
  qvk_load_fn load;      // +0x048 extension module by UTF-16 name
  qvk_worker_fn worker;  // +0x050 start a worker thread
  qvk_lookup_fn lookup;  // +0x058 host object of the calling thread
  void *reserved060[2];
  qvk_option_fn option;  // +0x070 host option by UTF-16 name
  void *reserved078[11];
  struct zpool *parentpool;     // +0x0d0
  struct qvencoding *encoding;  // +0x0d8 the session's text-encoding object
  void *reserved0e0[5];
  qvk_ctl_fn ctl;  // +0x108 control call
  void *reserved110[146];
  void *defobject;  // +0x5a0 default object
};

// ---- the host record ------------------------------------------------------------------------
// The record that a pointer word at +0x1f0 of the host record leads to.
struct qvhostinfo {
  char reserved[0x310];
  const uint32_t *word;  // +0x310 the word mcninit copies
};

// Floating-point exception codes raised through the host record's hook.
inline constexpr uint32_t qvexc_flt_divide_by_zero = 0xC000008Eu;
inline constexpr uint32_t qvexc_flt_invalid = 0xC0000090u;
inline constexpr uint32_t qvexc_flt_overflow = 0xC0000091u;
inline constexpr uint32_t qvexc_flt_underflow = 0xC0000093u;
// The module's own code for a domain error in a power (a negative base with an exponent
// that is not an integer, or too large to tell).
inline constexpr uint32_t qvexc_pow_domain = 0xE0000001u;

struct qvhost {
  void ***tables;               // +0x000 per host module, its function table
  uint8_t *used;                // +0x008 module-used flags, by module number
  struct qvtask *task;          // +0x010 the current task record
  struct zpool *hostpool;       // +0x018 the host's second pool
  const uint8_t *upcase;        // +0x020 256-byte upper-case table
  struct qvencoding *encoding;  // +0x028 multi-byte encoding record, null when single-byte
  uint32_t notask;              // +0x030 set when no task is current
  uint32_t reserved034;
  void (*raise)(uint32_t code);  // +0x038 raise a floating-point exception
  void *reserved040[54];
  const struct qvhostinfo *info;  // +0x1f0
  void *reserved1f8[19];
  struct qvkernel *kernel;  // +0x290
  void *reserved298;
};

}  // extern "C"

static_assert(offsetof(zpool, alloc) == 0x00);
static_assert(offsetof(zpool, free) == 0x08);
static_assert(offsetof(zpool, destroy) == 0x10);
static_assert(offsetof(zpool, alloc2) == 0x18);
static_assert(offsetof(zpool, free2) == 0x20);
static_assert(offsetof(zpool, current) == 0x30);
static_assert(offsetof(qvencoding, release) == 0x10);
static_assert(offsetof(qvencoding, make_input_transcoder) == 0x78);
static_assert(offsetof(qvencoding, make_result_transcoder) == 0x80);
static_assert(offsetof(qvkernel, poolobj) == 0x010);
static_assert(offsetof(qvkernel, pool) == 0x028);
static_assert(offsetof(qvkernel, namedpool) == 0x030);
static_assert(offsetof(qvkernel, load) == 0x048);
static_assert(offsetof(qvkernel, worker) == 0x050);
static_assert(offsetof(qvkernel, lookup) == 0x058);
static_assert(offsetof(qvkernel, option) == 0x070);
static_assert(offsetof(qvkernel, parentpool) == 0x0d0);
static_assert(offsetof(qvkernel, encoding) == 0x0d8);
static_assert(offsetof(qvkernel, ctl) == 0x108);
static_assert(offsetof(qvkernel, defobject) == 0x5a0);
static_assert(offsetof(qvhostinfo, word) == 0x310);
static_assert(offsetof(qvhost, tables) == 0x000);
static_assert(offsetof(qvhost, used) == 0x008);
static_assert(offsetof(qvhost, raise) == 0x038);
static_assert(offsetof(qvhost, info) == 0x1f0);
static_assert(offsetof(qvhost, kernel) == 0x290);
