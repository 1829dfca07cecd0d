// A record map: the fields into which qvmapget moves the current observation of its data
// set. A field is a variable's numeric value (8 bytes), its raw value (8 bytes of a number,
// or the character value cut or blank-padded to the field's length) or its formatted text
// in the field's length; it goes to its destination address, or to the buffer handed to
// qvmapget plus its offset when it has no destination.
#pragma once

#include <cstdint>
#include <vector>

#include "zuv/data/dataset.h"

namespace zuv {

struct MapField {
  const Variable *variable;
  int32_t kind;     // qvmap_kind
  int32_t offset;
  void *destination;
  int32_t length;
};

struct RecordMap {
  RecordMap(Dataset &ds, int32_t capacity) : dataset(ds), capacity(capacity) {}
  Dataset &dataset;
  int32_t capacity;
  std::vector<MapField> fields;
  bool done = false;
};

}  // namespace zuv
