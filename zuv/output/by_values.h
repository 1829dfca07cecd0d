// The BY values of the current BY group, which head the output delivered for the group. The
// data-set family feeds them through a source it registers; tests set one directly.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zuv/output/cells.h"

namespace zuv {

struct ByValue {
  std::string name;       // the BY variable
  Cell value;             // its raw value in the current group
  std::string formatted;  // its formatted value, as headings show it
  bool operator==(const ByValue &) const = default;
};
using ByValues = std::vector<ByValue>;

// The source of the current group's values; an empty function means no BY groups.
using BySource = std::function<ByValues()>;
void set_by_source(BySource source);
ByValues current_by_values();

// The heading of a group, as in "region=North treat=1"; empty without BY values.
std::string by_heading(const ByValues &values);

}  // namespace zuv
