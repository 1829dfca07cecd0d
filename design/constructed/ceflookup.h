// The record of a lookup constructed effect: maps from key levels to a level of the value
// variable, whose coding forms the effect's columns.
#pragma once

#include <cstdint>

#include "host/tree.h"

extern "C" {

// One map: rows x rowwidth entries of (level of the value variable + 1, 0 empty), and a tree
// of probe-shaped nodes whose row numbers count the key combinations in ascending order.
struct zlkpmap {
  int32_t nrows;
  int32_t *entries;
  ztrenode *tree;  // null: the row is the level of the first key variable
};

// A probe: the tree-node head, the row number, a count, then one level per key variable.
struct zlkpprobe {
  ztrenode node;
  int32_t row;
  int32_t count;
};
inline constexpr int32_t zlkp_keyoff = 32;

// The key levels that follow a probe.
inline int32_t *zlkpkeys(zlkpprobe *probe) {
  return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(probe) + zlkp_keyoff);
}

struct zceflkp {
  int32_t leveloff;  // first level of the column variable with map columns
  int32_t nkeys;
  int32_t *keys;     // CLASS entries whose levels form the key
  int32_t valuevar;  // CLASS entry whose coding forms the columns
  int32_t colvar;    // CLASS entry whose level selects the map column
  int32_t rowwidth;
  int32_t selector;     // continuous entry whose value 0 selects the alternative map
  int32_t curlevel;     // -1 none, -2 not applicable
  uint8_t unavailable;  // no level is ever found
  zlkpprobe *probe;
  zlkpmap main;
  zlkpmap *alt;
  zlkpmap *override;
};

}  // extern "C"

static_assert(sizeof(zlkpprobe) == zlkp_keyoff);
