// Pieces of the naming records shared between their files.
#pragma once

#include <cstdint>

#include "design/names/clsnames.h"

// The host's longest name, kept within the name fields.
int32_t zcnnamemax();

// Length without trailing blanks of a field's text, which ends at its first NUL byte.
int32_t zcntextlen(const char *field, int32_t width);

// Left-justifies a field of width n and blanks it from its first NUL byte.
void zcnjustify(char *field, int32_t n);

// How many characters of the variable's name open the column names of its levels.
int32_t zcnprefix(const zcnvar *var, int32_t n);

// Makes a text of digits, signs, periods and E name-like (unless VALIDVARNAME is ANY).
void zcnfixnum(char *text, int32_t width);
