// The utility-file descriptor with which the module opens its work files.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct qvufdesc {
  char library[8];  // +0   "WORK    "
  uint8_t reserved8[40];
  uint16_t memberlen;  // +48  8
  char member[8];      // +50  member name, blank-padded
  uint8_t reserved58[24];
  char membertype[8];  // +82  "UTILITY "
  uint8_t reserved90[30];
  uint32_t flags;  // +120 0x80000008
  uint8_t reserved124[132];
};

// Modes of qvufreset: 0 rewinds, -2 empties, -3 gives back the memory of what lies before the
// position (a pass that reads a file for the last time; those bytes are then unspecified until
// written again), a positive value positions at that byte.
inline constexpr int64_t qvuf_rewind = 0;
inline constexpr int64_t qvuf_empty = -2;
inline constexpr int64_t qvuf_release = -3;

}  // extern "C"

static_assert(sizeof(qvufdesc) == 256);
static_assert(offsetof(qvufdesc, memberlen) == 48);
static_assert(offsetof(qvufdesc, member) == 50);
static_assert(offsetof(qvufdesc, membertype) == 82);
static_assert(offsetof(qvufdesc, flags) == 120);
