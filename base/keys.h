// Three-way comparison of record keys, and NaN and missing-value tests on arrays of doubles.
//
// Under zkeycmp missing values (host/missing.h) sort before every number, and among
// themselves by missing_rank, as the host's sort service orders them.
//
// Of these, only numeric/ calls zanymiss.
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
