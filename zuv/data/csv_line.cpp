/*
 * Writes a row's fields in order, separated by commas, into a buffer that the caller sizes
 * beforehand with csv_line_room().
 */
#include "zuv/data/csv_line.h"

#include <cstring>
#include <string_view>

#include "zuv/data/csv.h"
#include "zuv/data/csv_number.h"

namespace zuv {

size_t csv_line_room(const std::vector<CsvField> &fields) {
  size_t room = fields.size() + kCsvNumberRoom;  // the commas and the line end, and the last number's room
  // A character value may be all quotes, each doubled, within two more: length 3 needs 8 bytes.
  for (const CsvField &f : fields) room += f.numeric ? kCsvNumberRoom : 2 + 2 * static_cast<size_t>(f.length);
  return room;
}

char *write_csv_line(const std::vector<CsvField> &fields, const uint8_t *row, char *out) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) *out++ = ',';
    const CsvField &f = fields[i];
    const uint8_t *at = row + f.position;
    if (f.numeric) {
      double x;
      // Copied because the position in the row need not be aligned for a double.
      std::memcpy(&x, at, 8);
      out = write_csv_number(out, x);
      continue;
    }
    // Trailing blanks go, so a value of blanks alone becomes empty.
    std::string_view value(reinterpret_cast<const char *>(at), static_cast<size_t>(f.length));
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    out = write_csv_value(out, value);
  }
  *out++ = '\n';
  return out;
}

}  // namespace zuv
