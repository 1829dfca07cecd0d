// Reading the flags and value slots of an EFFECT statement node.
#pragma once

#include <cstdint>

#include "host/parse.h"

namespace zcefslots {

// Slots and flags of an EFFECT statement.
enum : int32_t {
  name = 1,
  kind = 2,
  constituents = 3,
  weights = 4,
  degree = 5,
  lowbound = 6,
  highbound = 7,
  nknots = 8,
  knotlist = 9,
  basis = 10,
  minlevel = 11,
  maxlevel = 12,
  knotmethod = 13,
  onechar = 14,
  polydegree = 15,
  stdmode = 16,
  prefix = 17,
  powtext = 18,
  separator = 19,
  stdmethod = 20,
  maxpower = 21,
  lookupnum = 22,
  keys = 23,
  lookupvars = 24,
  lookup2 = 25,
};
enum : int32_t {
  f_natural = 1,
  f_separate = 2,
  f_split = 3,
  f_onechar = 4,
  f_dropone = 5,
  f_dropdegree = 6,
  f_range = 7,
  f_mm1 = 8,
  f_mm2 = 9,
  f_polyone = 20,
  f_stdgiven = 21,
  f_noprefix = 22,
  f_powsuffix = 23,
  f_repeatnames = 24,
  f_nameprefix = 25,
  f_nosep = 26,
};

// Slot 8's form that gives a number instead of a list.
inline constexpr uint8_t number_form = 2;

inline bool flag(const qvstmt *s, int32_t n) { return (s->flags[n / 8] & (0x80 >> (n % 8))) != 0; }

inline const qvstmtslot *slot(const qvstmt *s, int32_t n) {
  if (s == nullptr || s->slots == nullptr || n < 0 || n > s->nslots) return nullptr;
  const qvstmtslot *v = &s->slots[n];
  return v->given ? v : nullptr;
}

inline int32_t number(const qvstmt *s, int32_t n, int32_t fallback) {
  const qvstmtslot *v = slot(s, n);
  return v != nullptr ? static_cast<int32_t>(v->n.num) : fallback;
}

inline double real(const qvstmt *s, int32_t n, double fallback) {
  const qvstmtslot *v = slot(s, n);
  return v != nullptr ? v->n.num : fallback;
}

// A list slot: its count and elements (none when not given).
template <typename T>
inline T *list(const qvstmt *s, int32_t n, int32_t *count) {
  const qvstmtslot *v = slot(s, n);
  *count = v != nullptr && v->data != nullptr ? v->n.count : 0;
  return *count > 0 ? static_cast<T *>(v->data) : nullptr;
}

}  // namespace zcefslots
