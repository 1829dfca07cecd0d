// The text of a numeric value in a CSV file the host writes: the shortest text that reads back
// as the same double (as std::to_chars gives it), or the missing value's symbol.
#pragma once

#include <string>

namespace zuv {

// Appends the text to out, without a text of its own for each value.
void append_csv_number(std::string &out, double value);

inline std::string csv_number(double value) {
  std::string s;
  append_csv_number(s, value);
  return s;
}

}  // namespace zuv
