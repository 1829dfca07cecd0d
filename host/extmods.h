// The host extension modules that qvk_load gives for levelization: ordered trees
// ("qvsorttree"), a level hash ("qvlevels"), value formatting ("qvformat"), and the
// transcoders of the session's text-encoding object. Entries are called with their own
// record first, except the tree operations, which take the tree's state word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/extension.h"

extern "C" {

struct qvclass;

// ---- ordered trees ---------------------------------------------------------------------------
// A node's first 16 bytes belong to the tree: a left and a right link. Nodes are the caller's
// records (8-byte aligned); the tree never allocates one. Keys lie at the key offset of a
// node: key kind 1 compares key-length bytes as unsigned values, kind 8 one double, with
// missing values before every number and among themselves in the order of missing_rank
// (host/missing.h), kind 9 key-length signed 32-bit integers one by one.
enum qvtreekind : int32_t { qvtree_bytes = 1, qvtree_double = 8, qvtree_ints = 9 };

struct qvtreespec {
  int32_t keylen;  // bytes (kind 1); 1 for kind 8; integers (kind 9)
  int32_t keyoff;  // offset of the key in a node
  int32_t kind;    // qvtreekind
  int32_t unique;  // 1
};

struct qvtreestate;  // the host's; operations are given it, never look inside

struct qvtree {
  struct qvclass *cls;  // +0x00
  void *reserved08;
  void (*destroy)(struct qvtree *tree);  // +0x10
  struct qvtreestate *state;             // +0x18
  void *reserved20;
  void *allocator;                                            // +0x28 always null
  void *(*insert)(struct qvtreestate *state, void *node);     // +0x30 the node, or the equal one
  void *(*find)(struct qvtreestate *state, const void *key);  // +0x38 null when none
  void *reserved40[2];
  void *(*first)(struct qvtreestate *state);  // +0x50 null when empty
  void *reserved58;
  void *(*next)(void *node);  // +0x60 null after the last
};

struct qvtreemodule {
  struct qvxmodule head;  // release at +0x10
  void *reserved18[6];
  struct qvtree *(*create)(struct qvtreemodule *m, const struct qvtreespec *spec, void *a,
                           void *b);  // +0x48 null on failure
};

// ---- the level hash ----------------------------------------------------------------------------
// A map from keys (byte strings) to values of a fixed size.
struct qvhashspec {
  int32_t reserved0[3];
  int32_t valuelen;       // +12 bytes of a stored value
  int32_t keylen;         // +16 the usual key length
  int32_t sizebits;       // +20 log2 of the first number of buckets
  int32_t reserved24[2];  // +24 filled by the caller (2, 5); not used
  int64_t memkb;          // +32 the memory the host reported; not used
  int32_t reserved40[4];
};

struct qvhash {
  struct qvclass *cls;  // +0x00
  void *reserved08;
  void (*destroy)(struct qvhash *h);  // +0x10
  // 0 stored; 1 the key was there already (its value stays); a host status on failure.
  int32_t (*add)(struct qvhash *h, const void *value, const void *key, int32_t keylen);  // +0x18
  void *reserved20;
  // 0 with *value pointing at the stored value; 1 and null when the key is not there.
  int32_t (*find)(struct qvhash *h, const void *key, int32_t keylen, void **value);  // +0x28
};

struct qvhashmodule {
  struct qvxmodule head;  // release at +0x10
  void *reserved18[6];
  struct qvhash *(*create)(struct qvhashmodule *m, const struct qvhashspec *spec, void *a,
                           void *b);  // +0x48
};

// ---- value formatting ------------------------------------------------------------------------
// Formatting itself goes through the format objects that qvfmtbind attaches (host/data.h);
// the module holds the format context and its locale.
struct qvfmtcontext;

struct qvfmtops {
  void *reserved00[8];
  void (*release)(struct qvfmtcontext *c);  // +0x40
  void *reserved48;
  void (*set_locale)(struct qvfmtcontext *c, void *locale);  // +0x50
};

struct qvfmtcontext {
  struct qvclass *cls;         // +0x00
  const struct qvfmtops *ops;  // +0x08
  void *locale;                // +0x10
  void *reserved18[5];
  void (*release)(struct qvfmtcontext *c);  // +0x40 as ops->release
};

struct qvfmtmodule {
  struct qvxmodule head;  // release at +0x10
  void *reserved18[12];
  struct qvfmtcontext *(*make_context)(struct qvfmtmodule *m);  // +0x78
};

// ---- transcoders -----------------------------------------------------------------------------
// The session encoding's input transcoder turns text of the session encoding into UTF-16
// (little-endian), the result transcoder UTF-16 into the session encoding. The encoding word
// is the 8 bytes of the option QVLOCALE.SESSION_ENCODING ("UTF-8   " or "LATIN1  ").
struct qvtranscoder {
  struct qvclass *cls;
  void *reserved08;
  void (*release)(struct qvtranscoder *t);  // +0x10
  void *reserved18;
  // 0 when everything fit; qvst_xc_subst when characters without an equivalent became '?'
  // (the rest is transcoded); qvst_xc_room or qvst_xc_badinput with what fit before.
  uint32_t (*transcode)(struct qvtranscoder *t, const void *source, int64_t bytes, void *dest, int64_t capacity,
                        int64_t *written, void *reserved);  // +0x20
};

}  // extern "C"

static_assert(sizeof(qvtreespec) == 16);
static_assert(offsetof(qvtree, destroy) == 0x10);
static_assert(offsetof(qvtree, state) == 0x18);
static_assert(offsetof(qvtree, allocator) == 0x28);
static_assert(offsetof(qvtree, insert) == 0x30);
static_assert(offsetof(qvtree, find) == 0x38);
static_assert(offsetof(qvtree, first) == 0x50);
static_assert(offsetof(qvtree, next) == 0x60);
static_assert(offsetof(qvtreemodule, create) == 0x48);
static_assert(sizeof(qvhashspec) == 56);
static_assert(offsetof(qvhashspec, valuelen) == 12);
static_assert(offsetof(qvhashspec, keylen) == 16);
static_assert(offsetof(qvhashspec, sizebits) == 20);
static_assert(offsetof(qvhashspec, memkb) == 32);
static_assert(offsetof(qvhash, destroy) == 0x10);
static_assert(offsetof(qvhash, add) == 0x18);
static_assert(offsetof(qvhash, find) == 0x28);
static_assert(offsetof(qvhashmodule, create) == 0x48);
static_assert(offsetof(qvfmtops, release) == 0x40);
static_assert(offsetof(qvfmtops, set_locale) == 0x50);
static_assert(offsetof(qvfmtcontext, ops) == 0x08);
static_assert(offsetof(qvfmtcontext, release) == 0x40);
static_assert(offsetof(qvfmtmodule, make_context) == 0x78);
static_assert(offsetof(qvtranscoder, release) == 0x10);
static_assert(offsetof(qvtranscoder, transcode) == 0x20);
