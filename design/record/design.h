// The design record of one model and the entries it owns: CLASS variables, other numeric
// variables, model effects in column order and constructed effects. zdesign builds the lists
// from the parsed statements; the preparation pass completes the record for a data set.
// Every block comes from the host's second pool and belongs to the record.
#pragma once

#include <cstdint>

#include "host/data.h"
#include "host/effect.h"
#include "host/hostrec.h"
#include "host/parse.h"

extern "C" {

struct zdesinfo;
struct zcefdesc;
struct zcefpoly;

// Parameterizations of a CLASS entry (code 6 has no coding).
enum zparcode : int32_t {
  zpar_eff = 0,     // effect coding (the default)
  zpar_oeff = 1,    // orthogonalised effect coding
  zpar_ref = 2,     // reference coding
  zpar_oref = 3,    // orthogonalised reference coding
  zpar_poly = 4,    // polynomial coding
  zpar_opoly = 5,   // orthogonal polynomial coding
  zpar_ord = 7,     // ordinal coding
  zpar_oord = 8,    // orthogonalised ordinal coding
  zpar_bath = 9,    // +d in the first k columns, -d after them
  zpar_obath = 10,  // orthogonalised form of code 9
};

// Reference-level codes of a CLASS entry.
inline constexpr int32_t zref_first = -1;
inline constexpr int32_t zref_last = -2;
inline constexpr int32_t zref_value = -3;

// Bits of zdesinfo.flags.
inline constexpr uint8_t zdes_nonames = 0x01;     // no column names or labels
inline constexpr uint8_t zdes_reqread = 0x02;     // default readers use request-block reads
inline constexpr uint8_t zdes_noordnote = 0x04;   // no note on numeric versus formatted order
inline constexpr uint8_t zdes_noresplink = 0x08;  // the combination scan fetches no responses
inline constexpr uint8_t zdes_fullrank = 0x10;    // a CLASS member gives levels - 1 columns
inline constexpr uint8_t zdes_nostd = 0x20;       // continuous values are not standardised
inline constexpr uint8_t zdes_noint = 0x40;       // the model has no intercept

// Bits of zdesinfo.flags2.
inline constexpr uint8_t zdes_polyone = 0x04;  // polynomials and splines stay one effect
inline constexpr uint8_t zdes_zerowgt = 0x10;  // zero weights stay usable
inline constexpr uint8_t zdes_splsep = 0x20;   // splines split per basis column
inline constexpr uint8_t zdes_clsmiss = 0x40;  // incomplete observations stay in
inline constexpr uint8_t zdes_namechg = 0x80;  // a column name was made unique

// Kinds of constructed effects.
enum zcefkind : int32_t {
  zcef_multimember = 1,
  zcef_collection = 2,
  zcef_spline = 3,
  zcef_polynomial = 4,
  zcef_lookup = 5,
};

// One CLASS variable of a design.
struct zclsvar {
  qvvardesc *desc;      // host descriptor; its variable number identifies the entry
  int32_t nlevels;      // 0: not levelized
  char **levels;        // formatted level texts in level order
  void *levwork;        // used by levelization and preparation
  char **levsort;       // level texts in byte order, for look-up
  int32_t *levsortidx;  // the level number of each
  int32_t width;        // formatted width by the width rule
  int32_t dispwidth;    // display width of the levels
  int32_t rawwidth;     // longest unformatted level of a character variable
  int32_t rowoff;       // offset of its formatted value among an observation's values
  int32_t order;        // ORDER code; 'U' until levelization
  int32_t nojustify;    // compare levels without left-justifying them
  int32_t ordnote;      // unformatted order differs from the formatted one
  int32_t truncwarned, trunccat, truncnum;
  int32_t param;     // zparcode
  int32_t missing;   // a missing value is a level of its own
  int32_t cefonly;   // constituent of a multimember constructed effect only
  char *reftext;     // reference level by formatted value, for ref -3
  int32_t ref;       // zref_first, zref_last, zref_value or a level index
  int32_t refgiven;  // the reference code as first given
  int32_t refstay;   // keep the reference level in its sorted place
  int32_t descending;
  int32_t cprefix, lprefix;  // prefix lengths of column names and labels; -1 by default
  double *coding;            // coding matrix of an orthogonalised parameterization
  void *values;              // unformatted level values, 16 bytes per level
  uint8_t notext;            // left out of generated level text
};

// One numeric variable of a design (and the shape of the design context's response, weight
// and FREQ entries, which keep the current value in centre).
struct zcontvar {
  qvvardesc *desc;
  int32_t range;     // 0 no value seen, 1 constant, 2 varies
  double centre;     // (maximum + minimum) / 2
  double halfrange;  // (maximum - minimum) / 2
};

// One constructed effect.
struct zcef {
  char *name;
  int32_t namelen;
  char *stmtname;  // on the first constructed effect of an EFFECT statement
  int32_t stmtnamelen;
  int32_t kind;  // zcefkind
  int32_t nnum;
  int32_t *num;  // numeric constituents, indexes into vars
  int32_t ncls;
  int32_t *cls;   // CLASS constituents, indexes into classes
  int32_t ncols;  // design columns
  int32_t nvals;
  int32_t nstmtvars;
  void *levmaps;  // zcefidx's index table: int32 constituent x column -> level, -1 none
  int32_t maxlevlen;
  int32_t *levlens;
  char **levtexts;
  int32_t nsub;        // constructed effects one statement made (0: not a split kind)
  int32_t subnum;      // sub-effect numbering
  int32_t nmade;       // on the first of a statement: how many it made
  uint8_t onecef;      // a spline sub-effect or a polynomial term of its own
  uint8_t cefrepeat;   // second and later pieces of a split spline
  uint8_t ceffirst;    // first constructed effect of its statement
  uint8_t swchar;      // the statement's one-character option is set
  uint8_t mmallmiss;   // multimember: a member whose constituents all lack a level enters as 0
  uint8_t mmnorm;      // multimember: the counts are divided by their sum
  double *values;      // the current observation's values
  uint8_t sepchar;     // the statement's one-character option (blank by default)
  zcefdesc *opts;      // spline options
  zcefpoly *poly;      // polynomial record
  void *lookup;        // lookup record
  uint8_t evaluated;   // the values belong to the current observation
  uint8_t sharesvals;  // the current values live in cefs[owner]
  int32_t owner;
  double sumwgt;      // multimember: the weights of the current observation
  int32_t **colmaps;  // multimember: per CLASS constituent, level -> column of the values
};

// One model effect.
struct zeffect {
  char *name;   // NUL-terminated; "Intercept" for the intercept
  char *dname;  // the parsed effect's own name; null for the intercept
  int32_t firstcol;
  int32_t ncols;
  int32_t ncombos;
  int32_t ncont;
  int32_t *cont;  // indexes into vars
  int32_t ncross;
  int32_t *cross;  // indexes into classes, inside the clsm block
  int32_t nnest;
  int32_t *nest;  // inside the clsm block, after the crossed members
  int32_t ncefm;
  int32_t *cefm;  // indexes into cefs
  int32_t nclsm;  // ncross + nnest
  int32_t *clsm;  // 2 * nclsm int32: crossed, nesting, then working space
  int32_t nused;  // level combinations that occur in the data
  int32_t tabwidth;
  int32_t *usedtab;
  int32_t *fulltab;
  int32_t *curtab;
  int32_t *clswork;  // working part of clsm: the level-combination multipliers
  int32_t nallcls;
  int32_t *allcls;   // CLASS dependence: constructed members' constituents, then own
  zdesinfo *cefset;  // the design whose constructed effects the members index
  zdesinfo *design;  // the design record that owns the effect
  uint8_t allmissmark;
  uint8_t repeated;  // second and later effects expanded from one parsed effect
  const zeffspec *parsed;
  double *zeffbuf;  // per column, the effect-wise averaged coefficients of zeffscal
};

// One element of effobs: the current observation's values of an effect.
struct zeffobs {
  double product;  // product of the continuous members
  int32_t combo;   // level combination (0 without CLASS members; -1 none)
  int32_t reserved;
};

// Constituent statistics of standardised polynomials.
struct zcefstats {
  double *sum1;
  double *sum2;
  double sumfreq, nobs, sumwgt;
  int32_t nmarked;
  int32_t *marked;
};

// A provider of extra entries behind the statement's (null in this module).
typedef void (*zdesfill_fn)(void *context, void *dataset, void *entry, int32_t *status);
struct zdesprovider {
  int32_t nvars;   // extra numeric-variable entries
  int32_t nclass;  // extra CLASS entries
  void *varctx;
  void *clsctx;
  zdesfill_fn fill;
};

// One pair per EFFECT statement.
struct zcefstmt {
  int32_t first;  // index of its first constructed effect in cefs
  int32_t count;  // constructed effects made from it
};

struct zdesinfo {
  int32_t ncols;
  uint8_t flags;
  uint8_t flags2;
  int32_t nclass;
  zclsvar *classes;
  int32_t nvars;
  zcontvar *vars;
  zcontvar *freqvar;
  double freqval;
  int32_t ncef;
  uint8_t cefread;  // the EFFECT statements have been read
  zcef *cefs;
  int32_t nparsed;
  int32_t *expand;  // model effects each parsed effect becomes
  zcefstmt *cefstmt;
  int32_t neffects;
  zeffect *effects;  // in column order; the intercept first when present
  zeffobs *effobs;
  int32_t deforder;
  int32_t defparam;
  int32_t defmissing;
  int32_t defref;
  uint8_t namesep;
  int32_t defdesc;
  char **colnames;
  char **collabels;
  int32_t maxname;
  int32_t maxlabel;
  int32_t widthrule;  // -1 format width, else character length, else 12; 0: 16; > 0 itself
  int32_t maxwidth;
  int32_t sumwidth;
  int32_t namelimit;  // longest effect display name
  const char *subset;
  uint8_t shortnames;
  uint8_t nounique;
  const char *labelsep;
  int32_t labelseplen;
  zdesprovider *provider;
  zcefstats *polystd1;
  zcefstats *polystd2;
  int32_t nlookup;
  void **lookups;
  uint8_t haslookup;
  void *filterdata;
  int32_t severity;       // 0, 4, 1012 or 3000; only ever raised
  char *usemask;          // per CLASS entry '1' when the model uses it; made on first need
  const char *genprefix;  // prefix of generated short names
  int32_t genprefixlen;   // its length + 1; 0: none
};

// Builds the lists of a design record from the step's statement nodes (see design.cpp).
int32_t zdesign(zdesinfo *design, void *dataset, int32_t numslot, int32_t clsslot, qvstmt *stmt, int32_t effslot,
                int32_t noint, int32_t fullrank);

// The EFFECT statements of the step as constructed effects (see cefstmt.cpp).
int32_t zcefread(zdesinfo *design, void *dataset);

// ---- design-effect utilities -----------------------------------------------------------------
void zeffdname(zdesinfo *design, zeffect *effect);
void zeffcopy(zeffect *effect, const zeffspec *parsed);
void zeffcopyd(zdesinfo *design, zeffect *effect, const zeffspec *parsed, zpool *pool);
int32_t zeffcols(zdesinfo *design, void *ignored, qvstmt *stmt, int32_t effslot, int32_t newbase, int32_t noint,
                 int32_t fullrank);
int32_t zeffeq(const zeffspec *a, const zeffspec *b);
int32_t zefffnd(const zeffspec *key, const zdesinfo *design, const int32_t *uses, int32_t *first, int32_t *run);
int32_t zeffcol(zdesinfo *design, int32_t index);

}  // extern "C"
