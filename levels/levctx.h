// The level context of one levelization pass and the node of one level. A pass collects, for
// every CLASS variable of a design, its distinct formatted values with their unformatted
// values, frequencies and order of first appearance, and the range of every continuous
// variable; the level arrays are then made from the trees (levlist.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "design/record/design.h"
#include "host/hostrec.h"
#include "host/tree.h"
#include "levels/clswidth.h"

extern "C" {

struct zlevctx;
struct zlevnode;
struct zthrpool;

// Start, next and fetch take (context, design record); the filter takes the context alone.
typedef int32_t (*zlevcb)(zlevctx *ctx, zdesinfo *design);
typedef int32_t (*zlevfiltercb)(zlevctx *ctx);

// A character CLASS value of the current observation: the shape the fetch letter b fills.
struct zlevraw {
  char *buf;
  int32_t len;
};

inline constexpr int32_t zlev_keyoff = 56;
// Levels of a variable kept beside its tree while it has no more than this many: most CLASS
// variables (a treatment above all) have a handful of levels, and a hit costs one comparison
// of the key instead of a call of the tree service.
inline constexpr int32_t zlev_seen = 4;

struct zlevctx {
  zpool *pool;        // the context's own pool: deleting it releases everything below
  int32_t keyoff;     // zlev_keyoff
  int32_t nodesize;   // largest formatted width + 63
  int32_t *nlev;      // per CLASS variable: levels found so far
  void **trees;       // per CLASS variable: root of its level tree
  zthrpool *thrpool;  // the threaded-pass record when that path was set up
  double *minima;     // per continuous variable
  double *maxima;
  int32_t nnumcls;
  int32_t ncharcls;
  int32_t *numcls;  // positions of the numeric CLASS variables, in design order
  int32_t *charcls;
  int32_t *needed;    // per CLASS variable: 1 unless a filter cleared it
  double *contvals;   // the current observation: continuous values
  char **fmtbufs;     // formatted values, one buffer of the variable's width each
  double *numvals;    // unformatted values of the numeric CLASS variables
  zlevraw *charvals;  // raw values of the character CLASS variables
  void *userdata;     // the data set at creation; the preparation pass puts its context here
  uint8_t serial;     // 1 while the serial path runs
  zlevcb start;       // host-callable entries
  zlevcb next;
  zlevcb fetch;         // null: the pass fetches as zlevget does
  zlevfiltercb filter;  // null: every observation is taken
  zlevnode **seen;      // per CLASS variable: its first zlev_seen levels; null, none kept
};

// The layout of a level node is fixed: the tree service owns the first 24 bytes.
struct zlevnode {
  ztrenode links;  // after qvtreelist the left link points to the next node
  union {
    double num;  // numeric variable: the unformatted value
    char *raw;   // character variable: its raw value
  } value;
  int32_t rawlen;
  int32_t reserved36;
  int64_t freq;
  int64_t first;  // the variable's level count when the level was made
  char key[1];    // the formatted value, the variable's width long
};

zlevctx *zlevnew(void *userdata, zdesinfo *design);
void zlevpass(void *dataset, zlevctx *ctx, zdesinfo *design);
int32_t zlevobs(void *dataset, zlevctx *ctx, zdesinfo *design, zlevnode **last, zlevnode **spare);

// The default callbacks: they read the data set held as the user data.
int32_t zlevstart(zlevctx *ctx, zdesinfo *design);
int32_t zlevread(zlevctx *ctx, zdesinfo *design);
int32_t zlevget(zlevctx *ctx, zdesinfo *design);

// 1 when the data set has a current observation after reading the next one, else 0.
int32_t zdsnext(void *dataset);
// Message (172, 14), or the entry's own, once per entry whose values are wider than its width.
void zclswarn(zclsvar *c);

// The level number of a formatted value, -1 when it is none; the text is left-justified in
// place over the entry's width unless the entry keeps leading blanks. src is ignored.
int32_t zlevfind(void *src, zclsvar *entry, char *text);

// The level arrays of CLASS variable j from its tree; the number of levels.
int32_t zlevlist(zpool *pool, zlevctx *ctx, zdesinfo *design, int32_t j, char ***levels);
// Orders the levels of variable j (mode 'L': from the listed tree), resolves and moves the
// reference level and makes the coding matrix.
void zlevsort(zpool *pool, zlevctx *ctx, zdesinfo *design, int32_t j, char ***levels, char mode);
// Centre and half-range of continuous variable j: 0 no value seen, 1 constant, 2 varies.
int32_t zlevctr(zpool *pool, zlevctx *ctx, zdesinfo *design, int32_t j, double *out);

// The record sort of the ordering: specifications "L", "D", "S", "X", optionally with "-".
void zsortrec(void *records, int32_t n, int64_t *index, const char *primary, const char *secondary, int32_t keywidth,
              int32_t recsize);
void zswaprec(void *a, void *b, char primary, char secondary, int32_t keywidth);

// The coding matrix of an orthogonalised parameterization of entry c (levels already ordered).
void zlevcoding(zpool *pool, zclsvar *c);

}  // extern "C"

static_assert(offsetof(zlevnode, value) == 24);
static_assert(offsetof(zlevnode, rawlen) == 32);
static_assert(offsetof(zlevnode, freq) == 40);
static_assert(offsetof(zlevnode, first) == 48);
static_assert(offsetof(zlevnode, key) == zlev_keyoff);
