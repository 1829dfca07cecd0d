// The effect parser of model statements: the parse state of one model statement, the roles a
// variable takes in an effect, and the routines that build, compare, chain, name and trace
// parsed effects (zeffspec, host/effect.h) while the host parser reads the statement.
#pragma once

#include <cstdint>

#include "host/data.h"
#include "host/effect.h"
#include "host/hostrec.h"
#include "host/parse.h"

extern "C" {

// Roles of a variable in an effect, and the list each one fills.
enum zeffrole : int32_t {
  zrole_none = 0,
  zrole_cont = 1,    // continuous variable: cont, index in slot 1
  zrole_class = 2,   // CLASS variable (or factor, or response): cross, index in slot 2
  zrole_nest = 3,    // nesting variable: nest
  zrole_nestv = 4,   // nested-by-value variable: nestv, with a value
  zrole_new = 5,     // new name: cont, the new-name number
  zrole_effect = 6,  // name of an EFFECT statement: cross, the name number
};

// Variable numbers that are not data-set variables.
inline constexpr int32_t zeff_newbase = -2;         // new name i is -2 - i
inline constexpr int32_t zeff_cefbase = -10000000;  // EFFECT name i is -10,000,000 - i

// Counters of the list forms of an item, by form.
enum zefflistform : int32_t {
  zform_bar = 0,         // a|b
  zform_numbered = 1,    // x1-x5
  zform_positional = 2,  // a--b
  zform_numrange = 3,    // a-NUMERIC-b
  zform_charrange = 4,   // a-CHARACTER-b
  zform_prefix = 5,      // pre:
  zform_allnum = 6,      // _NUMERIC_
  zform_allchar = 7,     // _CHARACTER_
  zform_count = 8,
};

// The mark action 4 gives the effects of a MODEL statement whose effect slot is 4.
inline constexpr int32_t zeff_stmtmark = 4342;
// The most effects one statement may have. The fit's cross-products grow with the square of
// the design's columns and its work with their cube, so a statement past this is refused as
// soon as it is read rather than after hours of fitting.
inline constexpr int32_t zeff_statement_limit = 10000;

typedef int32_t (*zefffindvar_fn)(void *dataset, const char *name, int32_t length);
typedef qvvardesc *(*zeffvarinfo_fn)(void *dataset, int32_t varnum);

// A copy of a name token the parser must still read after the host has moved on.
struct zefftokcopy {
  qvtoken token;      // the token record; text points at the copy below
  const qvtoken *at;  // the host's token it was copied from
  char *text;         // pool copy of the token's text
};

// The parse state of one model statement (from the host's second pool, zero-filled).
struct zeffparse {
  int32_t namelimit;    // longest display name of an effect, in characters
  int32_t defslot;      // slot of variables found in neither list: 1 or 2
  int32_t stmtmode;     // 0 normal, 1 no variables allowed, 2 all CLASS, unchained
  int32_t needeffect;   // a plain continuous effect needs an EFFECT statement
  zeffspec *cur;        // the effect being built
  zeffspec *termhead;   // pending terms of the current item
  zeffspec **termtail;  // address of the last link of the term list
  zeffspec *chainhead;  // the effect chain of the step
  zeffspec **chaintail;
  int32_t newnames;  // new names allowed (never set here)
  int32_t newcount;
  char **newtab;    // new-name texts, NUL-terminated
  int32_t prepass;  // EFFECT-statement names collected
  int32_t cefcount;
  char **ceftab;       // EFFECT-statement names, NUL-terminated
  int32_t maxorder;    // order limit written as @n (0: none)
  int32_t factorslot;  // slot of the FACTORS names (0: FACTORS mode off)
  int32_t regstart;    // count of the default slot when the item began
  int32_t action;      // code of the action being carried out
  int32_t listforms[zform_count];
  int32_t keepreg;         // keep range ends registered (never set here)
  zefffindvar_fn findvar;  // name look-up instead of the host's (never set here)
  zeffvarinfo_fn varinfo;  // descriptor look-up instead of the host's (never set here)
  zefftokcopy *prefixtok;  // name token of a pending prefix list
  zefftokcopy *crosstok;   // the token after the last star of a crossing
  int32_t treesactive;     // between actions 16 and 17
  double chaincount;       // effects in the chain
  void *chainindex;        // hash index of the chain (levels/effindex.h), made on first use
  void *stmttree, *chaintree, *slot1tree, *slot2tree, *singletree;
  zpool *treepool, *itempool;
};

// ---- parse state and actions ----------------------------------------------------------------
zparsectl *zeffctl(void);  // the step's control block or null
zeffparse *zeffstart(int32_t namelimit, int32_t defslot);
int32_t zeffhook(zparsectl *ctl);
int32_t zeffaction(void *parse, int32_t code, int32_t subcode, void *token);

// ---- names and roles ---------------------------------------------------------------------------
int32_t zeffvarnum(void *ignored, const char *name, int32_t length, int32_t *iseffect);
int32_t zefftokvar(const qvtoken *token, char *name, int32_t *length, int32_t *iseffect);
int32_t zeffrespvar(const qvtoken *token);
int32_t zeffvarrole(int32_t varnum, int32_t slot, int32_t *entry, int32_t iseffect);
void zeffaddvar(int32_t entry, zeffspec *effect, int32_t role, const char *value);
int32_t zeffsinglevar(zeffspec *term, const char **name, int32_t *length, int32_t *varnum, int32_t *entry);
void zeffvarused(zeffspec *term, int32_t entry, int32_t varnum);

// ---- chains, bars, names and the statement vector ----------------------------------------------
int32_t ADDEFF(zeffspec **efa, zeffspec **efhead, zeffspec ***eftail, zeffspec **found, void **index, double *count,
               int32_t stmtmode);
int32_t AddBarEffects(void);
int32_t zeffaddsingle(zeffspec *effect, int32_t varnum);
void zeffcmp(const zeffspec *a, const zeffspec *b, int32_t contrast, int32_t *order);
void zeffname(zeffspec *effect);
void zeffstmtadd(qvstmt *stmt, int32_t slot, zeffspec *effect);
void zeffstmtput(qvstmt *stmt, int32_t slot, zeffspec *effect, int32_t isnew);  // isnew: just chained
void zeffdump(const zeffspec *effect);
void zefffree(void *ignored, zeffspec *effect);
void zeffunlink(zeffspec **head, zeffspec *effect);

// ---- memory and text ---------------------------------------------------------------------------
void *zpoolalloc(zpool *pool, int64_t size);
int32_t zpoolfree(zpool *pool, void *block);
int32_t zstrlen(const char *text);
int32_t zfwfind(const void *array, int32_t count, const void *key, int32_t width);
int32_t zmbcsmax(void);

}  // extern "C"
