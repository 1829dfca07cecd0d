#include "zuv/data/r_row_names.h"

#include <fstream>
#include <string_view>

namespace zuv {

bool first_column_counts_rows(const std::string &csv_path) {
  std::ifstream in(csv_path, std::ios::binary);
  std::string line;
  if (!std::getline(in, line)) return false;  // the header
  long long expected = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::string_view field(line);
    field = field.substr(0, field.find(','));
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    if (field != std::to_string(++expected)) return false;
  }
  return expected > 0;
}

}  // namespace zuv
