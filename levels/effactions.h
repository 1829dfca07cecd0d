// The effect actions of the grammar, one routine per event; called by zeffaction.
#pragma once

#include "levels/effparse.h"

void zeffact_begin(zeffparse *ep);                                     // 0: a term begins
void zeffact_cross(zeffparse *ep, void *parse, const qvtoken *token);  // 1: a crossed name
void zeffact_nest(zeffparse *ep, const qvtoken *token);                // 2: a nesting name
void zeffact_value(zeffparse *ep);                                     // 3: its value
void zeffact_close(zeffparse *ep);                                     // 4: an effect closes
void zeffact_term(zeffparse *ep);                                      // 5: a term ends
void zeffact_item(zeffparse *ep);                                      // 6: an item ends
