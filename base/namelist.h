// Lists of fixed-width entries: n entries of w bytes one after the other (a name blank-padded
// to w bytes, or any other fixed-width key). Entries are equal when their w bytes are equal
// byte for byte: blanks are significant and letter case is not folded. A count n <= 0 is an
// empty list.
//
// znlcount, znlfindc, znlmulcmp and znlpairs are the name lists' general routines: nothing in the
// module calls them.
#pragma once

#include <cstdint>

#include "host/parse.h"

extern "C" {

// Set relation of A to B, counting the entries of A that occur in B: 0 when A and B hold the
// same entries, -1 when A is a proper subset of B, 1 when A holds all of B and more, 999 when
// neither contains the other. The counts are of entries, so lists with repeats can give 0 for
// different lengths; callers pass lists without repeats.
int32_t znlsetcmp(const char *a, int32_t na, const char *b, int32_t nb, int32_t w);

// The same relation for multisets: an entry of A counts when it occurs as often in A as in B.
int32_t znlmulcmp(const char *a, int32_t na, const char *b, int32_t nb, int32_t w);

// Number of entries equal to the name.
int32_t znlcount(const char *list, int32_t n, const char *name, int32_t w);

// 0-based index of the first entry equal to the name; n when there is none.
int32_t znlfind(const char *list, int32_t n, const char *name, int32_t w);

// Name i (from 0) of a chunked name list: 0 with its text and length, or 1 when the list is
// null or holds fewer than i + 1 names.
int32_t znlget(const qvnamechunk *list, int32_t i, const char **text, int32_t *length);

// Index of the first of the first n names of a chunked name list that has exactly this length
// and these bytes; n when there is none.
int32_t znlfindc(const qvnamechunk *list, int32_t n, const char *name, int32_t length);

// Number of pairs (i, j) with A[i] equal to B[j]; for each pair, in order of i and then j,
// appends i to outa and j to outb (either may be null; the caller sizes them, at most
// na * nb pairs).
int32_t znlpairs(const char *a, int32_t na, int32_t *outa, const char *b, int32_t nb, int32_t *outb, int32_t w);

}  // extern "C"
