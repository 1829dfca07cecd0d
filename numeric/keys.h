// Three-way comparison of record keys, and NaN and missing-value tests on arrays of doubles.
//
// A host missing value is a NaN whose code byte (bits 40 to 47) tells which missing value it
// is. Under zkeycmp missing values sort before every number, and among themselves "_" (code
// 0xD2) first, then the standard missing value (0xD1), then the letters A to Z (0xBE down to
// 0xA5), then infinities and ordinary NaNs; a key of code 0xC1 sorts after every other missing
// value and before every number.
#pragma once

#include <cstdint>

extern "C" {

// Compares the keys at byte offset keyoff of records a and b: keylen > 0 bytes as unsigned
// values, keylen 0 one signed 32-bit integer, keylen < 0 one double with missing values.
// Result -1, 0 or 1.
int32_t zkeycmp(const void *a, const void *b, int32_t keylen, int32_t keyoff);

// 1 when any of the n doubles is a NaN (every host missing value is one), else 0.
int32_t zanynan(const double *values, int64_t n);

// 1 when any of the n doubles has its top sixteen bits all ones (a host missing value), else 0.
int32_t zanymiss(const double *values, uint64_t n);

}  // extern "C"
