// Short column names and labels: an effect's display name followed by the level texts of
// each column, and the level text of one combination row on its own.
#pragma once

#include <cstdint>

#include "design/record/design.h"

extern "C" {

// Names and labels of one effect's columns; width is the longest effect display name.
void zshrtnam(zdesinfo *design, zpool *pool, int32_t effect, int32_t width);

// Writes the level text of one combination row (no terminator); returns its length.
int32_t zcollab(const zdesinfo *design, const zeffect *effect, char *out, const int32_t *row);

// The buffer length zcollab needs for the row.
int32_t zcollablen(const zdesinfo *design, const zeffect *effect, const int32_t *row);

}  // extern "C"
