// One row of fixed-length values as a line of a CSV file: numbers in their shortest round-trip
// text, character values trimmed on the right and quoted when they must be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuv {

struct CsvField {
  int32_t position = 0;  // in the row
  int32_t length = 0;    // of a character value
  bool numeric = false;
};

// The most bytes a line of these fields can take, its line end included, and the room the
// number writer may fill past the last field's end.
size_t csv_line_room(const std::vector<CsvField> &fields);

// Writes the line of the row at out, which has csv_line_room bytes; the end of the line.
char *write_csv_line(const std::vector<CsvField> &fields, const uint8_t *row, char *out);

}  // namespace zuv
