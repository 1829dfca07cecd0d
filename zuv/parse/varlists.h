// Variable-list elements resolved against a data set: single names, numbered and positional
// ranges, numeric and character ranges, name prefixes and the _NUMERIC_, _CHARACTER_ and
// _ALL_ lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/parse.h"
#include "zuv/parse/data_bridge.h"

namespace zuv::parse {

enum class ExpandStatus : int32_t {
  ok = 0,
  no_dataset = 1,  // the step has no input data set
  not_found = 2,   // detail: the name that is not in the data set
  bad_range = 3,   // detail: why the range cannot be expanded
  empty = 4,       // no variable matches (a prefix, or an empty typed range)
  bad_names = 5,   // a form without the names it needs
};

struct Expansion {
  ExpandStatus status = ExpandStatus::ok;
  std::vector<DataVariable> variables;  // in the data set's order
  std::string detail;
};

// Expands one element of form f (qvlist_form) with its first and second names.
Expansion expand_element(void *ds, int form, const std::string &first, const std::string &second);

// How the element was written, for messages: "x1-x5", "a--b", "pre:", "_NUMERIC_" ...
std::string element_text(int form, const std::string &first, const std::string &second);

}  // namespace zuv::parse
