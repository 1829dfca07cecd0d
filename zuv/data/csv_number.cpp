#include "zuv/data/csv_number.h"

#include <charconv>

#include "host/missing.h"

namespace zuv {

void append_csv_number(std::string &out, double value) {
  if (is_missing(value)) {
    const char c = missing_symbol(value);
    out += '.';
    if (c != '.') out += c;
    return;
  }
  if (value == 0) {
    out += '0';
    return;
  }
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace zuv
