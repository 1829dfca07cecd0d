// Byte and UTF-16 primitives: lengths, copies, case changes, fills, comparisons and spans.
// Counts are unsigned 64-bit, indexes 0-based; UTF-16 units compare as unsigned 16-bit values.
//
// The byte routines zallbyte, zallwide, zcmpbytes, zcmpwide, zcopybytes, zcstrcpy, zcstrlen,
// zfillbyte, zfillwide, zfindbyte, zlowcase, zmovebytes, zskipbyte, zskipwide, zupcase and zwcscpy
// are the library's general routines: no folder but base/ calls them.
#pragma once

#include <cstdint>

extern "C" {

uint64_t zcstrlen(const char *text);     // length of a NUL-terminated text; 0 for null
uint64_t zwcslen(const char16_t *text);  // the same in UTF-16 units

// Copy a NUL-terminated text with its NUL; a null source stores an empty text, a null
// destination does nothing.
void zcstrcpy(const char *source, char *destination);
void zwcscpy(const char16_t *source, char16_t *destination);

void zupcase(char *text, uint64_t n);   // a-z to A-Z in place, other bytes unchanged
void zlowcase(char *text, uint64_t n);  // A-Z to a-z in place

// 1 when all n elements equal the value (n = 0 gives 1), else 0.
int32_t zallbyte(uint8_t value, const void *data, uint64_t n);
int32_t zallwide(uint16_t value, const char16_t *data, uint64_t n);

void zfillbyte(void *data, uint8_t value, uint64_t n);
void zfillwide(char16_t *data, uint16_t value, uint64_t n);

// The first differing element decides: -1 or 1; 0 when all n are equal.
int32_t zcmpbytes(const void *a, const void *b, uint64_t n);
int32_t zcmpwide(const char16_t *a, const char16_t *b, uint64_t n);

// Copy n bytes front to back (an overlap with the destination after the source repeats the
// bytes already copied, as a byte loop would).
void zcopybytes(const void *source, void *destination, uint64_t n);
// Copy n bytes, correct also when the ranges overlap.
void zmovebytes(const void *source, void *destination, uint64_t n);

// Index of the first element equal to (zfindbyte) or different from (zskipbyte, zskipwide)
// the value; -1 when there is none, for null data or n = 0.
int64_t zfindbyte(const void *data, uint64_t n, uint8_t value);
int64_t zskipbyte(const void *data, uint64_t n, uint8_t value);
int64_t zskipwide(const char16_t *data, uint64_t n, uint16_t value);

}  // extern "C"
