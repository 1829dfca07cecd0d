/*
 * Reads the file line by line and gives up at the first record whose leading field, freed of
 * quotes and read by row_number, does not exceed the one before.
 */
#include "zuv/data/r_row_names.h"

#include <charconv>
#include <fstream>
#include <string_view>

namespace zuv {
namespace {

// The field as a row number: digits only, without a leading zero; 0 when it is none.
unsigned long long row_number(std::string_view field) {
  // Since 0 means no number, 0 and 007 are both refused here; an overflowing number fails below.
  if (field.empty() || field.front() == '0') return 0;
  unsigned long long n = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), n);
  return error == std::errc() && end == field.data() + field.size() ? n : 0;
}

}  // namespace

bool first_column_holds_row_numbers(const std::string &csv_path) {
  std::ifstream in(csv_path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line)) return false;  // the header
  unsigned long long last = 0;
  bool any = false;
  while (std::getline(in, line)) {
    // A file with CRLF line ends leaves the CR on the line, and in a one-column file it would
    // spoil the number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string_view field(line);
    field = field.substr(0, field.find(','));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    const unsigned long long n = row_number(field);
    if (n == 0 || n <= last) return false;
    last = n;
    any = true;
  }
  return any;
}

}  // namespace zuv
