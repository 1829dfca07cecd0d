// Shared by the files of the EFFECT-statement passes (cefstmt.cpp and the makers of each kind).
#pragma once

#include <cstdint>

#include "design/constructed/cefopt.h"
#include "design/record/design.h"

extern "C" {

// One EFFECT statement as both passes see it.
struct zcefpass {
  zdesinfo *design;
  void *dataset;
  qvstmt *stmt;
  const char *name;  // the statement's effect name
  int32_t namelen;
  int32_t nconst;   // distinct constituents
  int32_t *consts;  // their variable numbers
  zcefdesc *opts;   // spline options, read once by the counting pass
  zcef *cefs;       // the statement's first constructed effect (filling pass)
};

// Constructed effects a spline statement makes (counting pass); -1 after a refusal.
int32_t zcefsplcount(zcefpass *p);

// The filling pass of each kind: the number of constructed effects made, or -1 after a
// refusal (message given, severity raised).
int32_t zcefmkmulti(zcefpass *p);
int32_t zcefmkcoll(zcefpass *p);
int32_t zcefmkspline(zcefpass *p);
int32_t zcefmkpoly(zcefpass *p);
int32_t zcefmklookup(zcefpass *p);

// Numeric entries for the listed variables (zvaradd): 0, or -1 after message 174/25 for
// every character variable among them.
int32_t zcefnumeric(zcefpass *p, int32_t count, int32_t *vars, int32_t *entries);

// Raises the design's severity to at least s.
void zcefsev(zdesinfo *design, int32_t s);

// The host descriptor of a variable of the pass's data set.
const qvvardesc *zcefvdesc(const zcefpass *p, int32_t varnum);

// A copy of a text in the pool, NUL-terminated.
char *zcefstrdup(const char *text, int32_t len);

}  // extern "C"
