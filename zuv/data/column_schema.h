// The columns of a data file as the reading of its rows needs them: the variables' names and
// which of them the description declares numeric.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zuv {

struct ColumnSchema {
  std::vector<std::string> names;
  std::vector<char> declared_numeric;  // by the description, so a value that is no number is refused
  std::string json_name;               // the description's file name, for that refusal
  size_t width() const { return names.size(); }
};

}  // namespace zuv
