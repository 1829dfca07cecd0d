// The levels of one column's CLASS members as values: what a caller writes into the variables
// of an output row for that column.
#pragma once

#include <cstdint>

#include "design/record/design.h"

extern "C" {

// Per CLASS member of the effect, for combination row `row`, into the slots of its variable v:
// a parameterization pattern into texts[v] (32 characters), else the unformatted level: a
// number into numbers[v], or a character value's bytes into texts[v] (no terminator; the
// buffer holds the variable's longest unformatted level, at least 32 characters).
void zcollvl(const zdesinfo *design, const zeffect *effect, const int32_t *row, char **texts, double *numbers);

}  // extern "C"
