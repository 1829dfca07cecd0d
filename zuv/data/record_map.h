// A record map: the fields into which qvmapget moves the current observation of its data
// set. A field is a variable's numeric value (8 bytes), its raw value (8 bytes of a number,
// or the character value cut or blank-padded to the field's length) or its formatted text
// in the field's length; it goes to its destination address, or to the buffer handed to
// qvmapget plus its offset when it has no destination.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zuv/data/dataset.h"

namespace zuv {

struct MapField {
  const Variable *variable;
  int32_t kind;  // qvmap_kind
  int32_t offset;
  void *destination;
  int32_t length;
};

// The last texts of a numeric field's formatted values, by the value's bits: the values of a
// CLASS variable repeat on almost every row, and formatting one costs far more than a copy.
struct FormattedTexts {
  static constexpr int32_t kEntries = 8;
  std::array<uint64_t, kEntries> bits{};
  int32_t count = 0, next = 0;
  std::string texts;  // kEntries slots of the field's length
};

// One step of a map's transfer: a run of fields copied as they are stored (adjacent in the
// row and in the record), or one field that is padded or formatted.
struct MapCopy {
  enum Kind : uint8_t { copy, pad, format_number, format_text };
  Kind kind;
  bool in_buffer;         // the target is the qvmapget buffer plus target_offset
  int32_t source;         // position in the row
  int32_t bytes;          // copied from the row
  int32_t length;         // of the target
  intptr_t target;        // destination address, or offset into the buffer
  const MapField *field;  // the run's first field
  int32_t texts = -1;     // index into RecordMap::formatted
};

struct RecordMap {
  RecordMap(Dataset &ds, int32_t capacity) : dataset(ds), capacity(capacity) {}
  Dataset &dataset;
  int32_t capacity;
  std::vector<MapField> fields;
  bool done = false;

  // Moves a row into the fields; a field without a destination needs a buffer.
  void get(const uint8_t *row, void *buffer);

 private:
  void plan();
  std::vector<MapCopy> copies_;
  std::vector<FormattedTexts> formatted_;
  size_t planned_ = 0;  // fields in the plan; one added since makes a new plan
};

}  // namespace zuv
