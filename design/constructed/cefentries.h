// Small routines of the EFFECT-statement passes: growing and searching the design's entry
// arrays, removing repeats from a list, and the binomial coefficient.
#pragma once

#include <cstdint>

#include "design/record/design.h"

extern "C" {

// A zero-filled block of the host's second pool; the step fails with 1016 when it cannot.
void *zcefalloc(int64_t bytes);

// Adds a CLASS entry for the variable unless one exists or the number is below 1.
void zclsadd(void *dataset, zdesinfo *design, void *spare, const int32_t *varnum);

// Index of the CLASS entry of a variable number, -1 when none.
int32_t zclsfind(const zdesinfo *design, int32_t varnum);

// Makes numeric entries for the listed variables; writes each positive element's entry index
// to out and clears the element of every numeric variable. Returns 1 when a new variable was
// character (its element stays positive), else 0.
int32_t zvaradd(void *dataset, zdesinfo *design, int32_t count, int32_t *vars, int32_t *out);

// 1 when any listed variable has a CLASS entry.
int32_t zvarany(const zdesinfo *design, int32_t count, const int32_t *vars);

// Removes later repeats from the list in place (-1 serves as the mark); returns the new count.
int32_t zdupdel(int32_t *list, int32_t count);

// The binomial coefficient n over k, 2147483647 when it would pass it.
int32_t zbinom(int32_t n, int32_t k);

}  // extern "C"
