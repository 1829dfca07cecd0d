// Helpers shared by the files of the effect parser; not used outside it.
#pragma once

#include <cstdint>

#include "host/data.h"
#include "levels/effparse.h"
#include "statement_names.h"

extern "C" {

// The first node's lists that the parser searches and registers variables into are the
// grammar's slots of the continuous and the CLASS variables; a variable registered there
// gets its slot's number as its role.
static_assert(qrn_slot_continuous == zrole_cont && qrn_slot_class == zrole_class);

// Slots of the current statement that the parser reads for statements with responses and
// nested-by-value effects, and the name list of an EFFECT statement. QUARNEL's grammar fills
// none of them.
inline constexpr int32_t zeff_slot_responses = 1;   // the response names
inline constexpr int32_t zeff_slot_respclass = 4;   // CLASS entries used in response-context effects
inline constexpr int32_t zeff_slot_nestvalue = 9;   // the value of a nested-by-value name
inline constexpr int32_t zeff_slot_effectname = 1;  // of an EFFECT statement

// Flags of the growth of parser lists and statement vectors.
inline constexpr int32_t zeff_growflags = 0x1006;

// The host's second pool, from which all parser blocks come.
zpool *zeffpool(void);

// The effect-parse state of the step, or null.
zeffparse *zeffstate(void);

// Sets the control block's error count: every later action does nothing, and the step fails
// with that code once the statements are read.
void zeffstatus(int32_t code);

// 1 when the effect trace (DEBUG holding SEM) is on.
int32_t zeffsem(void);

// A new zero-filled parsed effect; with a name buffer when withname is set.
zeffspec *zeffnew(int32_t withname);

// Makes sure the effect's name buffer holds at least bytes bytes.
void zeffnamebuf(zeffspec *effect, int32_t bytes);

// Grows a pool block of oldcap elements to newcap elements; the step fails with 1016 when the
// pool cannot.
void *zeffgrow(void *block, int32_t oldcap, int32_t newcap, int32_t elemsize);

// Value slot n of a statement node, or null when the node has no such slot.
qvstmtslot *zeffslot(qvstmt *stmt, int32_t n);

// Length of a statement's name without trailing blanks.
int32_t zeffstmtnamelen(const qvstmt *stmt);

// 1 when the statement's 8-byte name is exactly word (blank-padded), or begins with it when
// prefix is set.
int32_t zeffstmtis(const qvstmt *stmt, const char *word, int32_t prefix);

// The descriptor of a variable of the step's data set, or null.
qvvardesc *zeffdesc(int32_t varnum);

// The variable number at an entry of slot 1 or 2 of the first statement node; 0 when none.
int32_t zeffslotvar(int32_t slot, int32_t entry);

// Index of a name among the first count names of a chunked name list, compared without regard
// to letter case as typed or without trailing blanks; -1 when absent.
int32_t zeffnameindex(const void *list, int32_t count, const char *name, int32_t length);

// Name i of a chunked name list (text and length); 0 when found.
int32_t zeffnameat(const void *list, int32_t i, const char **text, int32_t *length);

// 1 when the token is the one-character token c.
int32_t zefftokis(const qvtoken *token, char c);

// Copies a token and its text into the pool, so it can be read after the host moved on.
zefftokcopy *zefftokkeep(const qvtoken *token);

// 1 when the two refer to the same token of the statement.
int32_t zefftoksame(const qvtoken *token, const zefftokcopy *copy);

// Strips the quotes and the N of a name literal ('...'n or "..."n) in place.
void zeffunquote(const char **text, int32_t *length);

// Bytes of the first chars characters of a text, measured in the session encoding.
int32_t zeffcut(const char *text, int32_t bytes, int32_t chars);

// Appends an effect to a chain given by its tail link.
void zeffappend(zeffspec ***tail, zeffspec *effect);

}  // extern "C"
