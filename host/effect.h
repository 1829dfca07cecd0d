// A parsed model effect, as the module's effect parser leaves it in a statement's effect-list
// slot (a growable array of pointers to these records, slot type qvslot_effects). The host
// reads it only to print parsed effects; the module builds and owns it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// One value of a nested-by-value member: the text is blank-padded to 16 bytes.
struct zeffvalue {
  int32_t reserved0[2];
  char text[16];
};

// Member lists hold entries in canonical order: entries <= -2 first, descending, then entries
// >= -1 ascending. Continuous entries index slot 1 of the first statement node (or are new
// names, -2 - i); crossed, nested and nested-by-value entries index slot 2 (or, in the
// crossed list, are names of EFFECT statements, -10,000,000 - i).
struct zeffspec {
  struct zeffspec *next;       // +0   next effect of a chain or term list
  int32_t ncont, capcont;      // +8   continuous members
  int32_t *cont;               // +16
  int32_t ncross, capcross;    // +24  crossed members
  int32_t *cross;              // +32
  int32_t nnest, capnest;      // +40  nesting members
  int32_t *nest;               // +48
  int32_t nnestv, capnestv;    // +56  nested-by-value members
  int32_t *nestv;              // +64
  int32_t nvalues, capvalues;  // +72  one value per nested-by-value member, same order
  struct zeffvalue *values;    // +80
  int32_t mark;                // +88  work mark; -1 when a variable got two values
  int32_t kind;                // +92  zeffkind
  char *name;                  // +96  display name, NUL-terminated
  int32_t namelen;             // +104 its length in bytes
  int32_t namecap;             // +108 bytes of the name buffer (0: none)
  void *reserved112[2];
};

// Kinds of parsed effects.
enum zeffkind : int32_t {
  zeff_plain = 0,
  zeff_response = 1,  // with the response piece
  zeff_allparms = 2,  // all parameters
  zeff_respctx = 3,   // response context
};

}  // extern "C"

static_assert(sizeof(zeffvalue) == 24);
static_assert(offsetof(zeffvalue, text) == 8);
static_assert(offsetof(zeffspec, ncont) == 8);
static_assert(offsetof(zeffspec, cross) == 32);
static_assert(offsetof(zeffspec, nest) == 48);
static_assert(offsetof(zeffspec, values) == 80);
static_assert(offsetof(zeffspec, mark) == 88);
static_assert(offsetof(zeffspec, name) == 96);
static_assert(offsetof(zeffspec, namelen) == 104);
static_assert(sizeof(zeffspec) == 128);
