// The design context of one pass over a model's data: the data source, the design record, the
// current observation's values and the callbacks through which a caller feeds observations.
// The preparation pass, the levelization passes and the procedure all work on one context.
// Only the records are here; the default readers that bind into empty callback slots come
// with the preparation pass.
#pragma once

#include <cstdint>

#include "design/record/design.h"
#include "host/hostrec.h"

extern "C" {

struct zdesctx;
struct zthrpool;  // the threaded-pass record of the levelization pool

// The data source of a context: 48 bytes.
struct zdssrc {
  void *dataset;    // the host data set the default readers read; null when the caller feeds it
  void *fmtmap;     // record map of the formatted observation layout; null until laid out
  void *rawmap;     // record map of the unformatted layout
  uint8_t *fmtrec;  // the formatted observation layout
  uint8_t *rawrec;  // the unformatted observation layout
  zpool *pool;      // where the design's working arrays come from
};

// Callback slots. rewind: 0 positioned before the first observation. next: non-zero while an
// observation is current. fetch: takes a letter string and one output address per recognised
// letter (z c u b y w f), leaves the outputs of absent letters untouched, gives 1. filter:
// marks which CLASS variables the observation needs, 0 rejects it during levelization.
typedef int32_t (*zrewindfn)(zdesctx *ctx);
typedef int32_t (*znextfn)(zdesctx *ctx);
typedef int32_t (*zfetchfn)(zdesctx *ctx, const char *letters, ...);
typedef int32_t (*zfilterfn)(int32_t *needs, void *filterdata);
typedef void (*zrowhookfn)(zdesctx *ctx);
// Observation hooks of the cross-products record: (context, responses or the weight); 0 when
// the observation is not usable.
typedef int32_t (*zobshookfn)(zdesctx *ctx, double *values);

// The cross-products record every context carries: matrices a linear fit on the design can ask
// for, computed on first request and kept in the cache list.
struct zfitrec {
  void *cache;       // first node of the cache list
  double *respvals;  // current response values, ny of them
  int32_t ny;
  int32_t *colmap;  // non-full-rank designs: cross-products index of each column
  int32_t ncol;
  void *ydata;       // data of the caller's own yhook
  void *wdata;       // data of the caller's own whook
  uint8_t fitflags;  // 0x01 sweep in place, 0x02 apply tolfloor
  double tolfloor;
  double wgtmin;  // a weight at or below this counts as 0
  zobshookfn yhook;
  zobshookfn whook;
  void *bldfn, *cholfn, *estfn, *errfn, *totfn, *testfn;  // host-callable entries
};

struct zdesctx {
  zdssrc *src;
  int32_t nresp;
  zcontvar *respvars;                     // response entries
  zcontvar *wgtvars;                      // weight entries
  zcontvar *freqvar;                      // FREQ entry or null; its centre field receives the current value
  zcontvar *auxvar1, *auxvar2, *auxvar3;  // the procedure leaves them null
  int32_t nwgt;
  zdesinfo *design;
  zthrpool *scanstate;
  int32_t zsscpnobs;  // observations that entered the cross-products matrix
  int32_t maxlevels;
  int32_t *levidx;  // per CLASS variable: level of the current observation, -1 none
  int32_t **resplevidx;
  double *contvals;  // per continuous variable: the current value
  double *levbuf;
  zfitrec fitrec;
  char **fmtvals;  // per CLASS variable: its formatted value
  void *owner;     // the caller's own state (the procedure's)
  int32_t threaded;
  uint8_t fmtlayout;  // 1: every fetch reads the formatted layout
  zrewindfn rewind;
  znextfn next;
  zfetchfn fetch;
  zfilterfn filter;
  zrowhookfn rowhook;
};

}  // extern "C"

static_assert(sizeof(zdssrc) == 48);
