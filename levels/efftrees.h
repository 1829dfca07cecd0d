// The look-up trees of the effect parser, used between the grammar's actions 16 and 17 for long
// effect lists instead of linear searches: the registered variables of slots 1 and 2 keyed by
// variable number, the single-variable terms of an effect keyed by entry, and the statement's
// effect vector keyed by effect address.
#pragma once

#include "levels/effparse.h"

void zefftree_newitem(zeffparse *ep);                                    // a fresh single-term tree
void zefftree_single(zeffparse *ep, int32_t entry);                      // a term of one variable
int32_t zefftree_slotfind(zeffparse *ep, int32_t slot, int32_t varnum);  // entry or -1
void zefftree_slotadd(zeffparse *ep, int32_t slot, int32_t varnum, int32_t entry);
void zefftree_slotdrop(zeffparse *ep, int32_t slot, int32_t from);  // entries from on
int32_t zefftree_stmthas(zeffparse *ep, const zeffspec *effect);
void zefftree_stmtadd(zeffparse *ep, zeffspec *effect);
