// Options of spline constructed effects and the polynomial record with its term names, as the
// EFFECT-statement passes make them; the knot placement and the value routine of design/ read
// the same records.
#pragma once

#include <cstdint>

#include "design/record/design.h"

extern "C" {

// Spline options of one constructed effect. The first part is read from the statement; the
// knot part is written by knot placement and read for every observation.
struct zcefdesc {
  uint8_t splnatural;   // natural cubic spline
  uint8_t splseparate;  // one spline per constituent (and level) instead of one for all
  uint8_t splknotmeth;  // zknotmeth, 1 to 6
  uint8_t splbasis;     // 1 B-spline, 2 truncated power
  uint8_t splpowers;    // 2 intercept and powers, 1 the powers, 0 neither
  uint8_t splrangesw;   // boundary knots all at the data boundary
  uint8_t splsplit;     // one constructed effect per basis column
  int32_t splminlevel;  // multiscale levels
  int32_t splmaxlevel;
  int32_t splnknots;   // interior knot count, or the list length
  int32_t *splnper;    // one per spline
  int32_t *spllevel;   // multiscale: this sub-effect's level; null otherwise
  int32_t spldegree;   // -1: no basis-values work vector
  double spllowbound;  // missing when not given
  double splhighbound;
  double *splvalues;  // knot values, fractions or the whole sequence
  double *splper2;    // one per spline
  int32_t splpctdef;  // 2: a number of equally spaced percentiles
  double *splpcts;    // percents, ascending
  // Written by knot placement.
  int32_t spltotknots;  // sum of the knot counts
  int32_t *splknotcnt;  // knot count per numeric constituent
  double **splknots;    // knot sequence per numeric constituent, ascending
  int32_t splcols;      // basis columns per constituent
  double *splbwork;     // degree + 1 basis values
  double *spldwork;     // 2 x degree differences
  uint8_t splnonames;   // the basis columns get no names
};

// Knot methods of splknotmeth.
enum zknotmeth : uint8_t {
  zknot_equal = 1,
  zknot_scale = 2,
  zknot_list = 3,
  zknot_frac = 4,
  zknot_pctl = 5,
  zknot_full = 6,
};

// The polynomial record of a polynomial constructed effect.
struct zcefpoly {
  uint8_t ponename;     // one constructed effect for all terms
  uint8_t pstdmode;     // 0 raw, 1 minus location, 2 over scale, 3 both
  uint8_t ppowmode;     // 0 power suffixes, 1 repeated names
  uint8_t pnameprefix;  // statement name and "_" before every separate term's name
  uint8_t pstdmeth;     // source of location and scale
  uint8_t pstdsrc;      // chosen by the data pass
  int32_t pnvars;       // distinct constituents
  int32_t *pvars;       // their numeric entries, which every term reads
  int32_t pdegree;
  int32_t pmaxpow;
  int32_t pnterms;
  int32_t *pperdegree;  // terms of each degree 1..pdegree
  int32_t *pcumterms;   // running sums of pperdegree, one element more
  int32_t *ptermidx;    // constituent indexes of every term, one term after another
  const char *pprefix;
  int32_t pprefixlen;
  const char *ppowtext;
  int32_t ppowtextlen;
  const char *psep;
  int32_t pseplen;
  // Read by the value routine.
  int32_t *pdegend;     // entry d (1 <= d < pdegree): position after the last term of degree d
  int32_t *ptermstart;  // (pdegree - 1) x pnvars first terms of degree d that variable k multiplies
  double *ploc;         // location and scale per variable
  double *pscale;
  double *pstdval;  // pnvars doubles of work
};

// Reads, normalises and checks the spline options of an EFFECT statement: 0 valid, 1 refused,
// 3 a percent outside 0..100. Gives its own messages and raises the design's severity.
int32_t zcefopt(zdesinfo *design, zcefdesc *opts, int32_t nconst, qvstmt *stmt, const char *name, int32_t namelen);

// Sorts a knot or percent list ascending and drops values repeated more than degree + 1
// times (message 174/62); returns the count kept.
int32_t zcefthin(zdesinfo *design, double *values, int32_t count, int32_t degree, const char *name, int32_t namelen);

// Fills the term tables of a polynomial record from pnvars and pdegree: 0 done, 1 too many
// terms.
int32_t zpolterms(zcefpoly *poly);

// Names a polynomial constructed effect or one of its terms, unless it has names already.
int32_t zpolnam(zdesinfo *design, zcef *cef, const char *name, int32_t namelen);

// Writes the name of one term, given by the numeric entries of its factors with a repeated
// entry next to itself (no terminator).
void zpoltrm(zdesinfo *design, const zcefpoly *poly, int32_t count, const int32_t *vars, char *out);

// The length zpoltrm writes for the same term.
int32_t zpoltrmlen(const zdesinfo *design, const zcefpoly *poly, int32_t count, const int32_t *vars);

}  // extern "C"
