// The text of a numeric value in a CSV file the host writes: a whole number of at most 2^53 in
// plain digits (100000, -0), any other number in the shortest text that reads back as the same
// double (as std::to_chars gives it), a missing value as its symbol.
#pragma once

#include <string>

namespace zuv {

// Room a text needs at its start: it is at most 24 characters, but the writer may fill bytes
// past its end, up to this many from the start.
inline constexpr int kCsvNumberRoom = 48;

// Writes the text at out, which has kCsvNumberRoom bytes of room; the end of the text.
char *write_csv_number(char *out, double value);

// Appends the text to out, without a text of its own for each value.
void append_csv_number(std::string &out, double value);

inline std::string csv_number(double value) {
  std::string s;
  append_csv_number(s, value);
  return s;
}

}  // namespace zuv
