// NAME.json, the description beside a data set's file:
//   {"label": "...",
//    "variables": {"age": {"label": "Age in years", "format": "5.1", "length": 8, "type": "num"}}}
// Every entry is optional; "type" ("num" or "char") overrides what the values suggest, and
// "length" gives a character variable more room than its longest value.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zuv/data/dataset.h"

namespace zuv {

// The most bytes a character variable holds.
inline constexpr int32_t kMaxCharacterLength = 32767;

// What the description says about one variable.
struct DeclaredVariable {
  std::string label, format;
  std::optional<int32_t> length;
  std::optional<bool> numeric;
};

struct Sidecar {
  std::string label;
  std::map<std::string, DeclaredVariable> variables;  // by upper-case name; in order, so the first unknown one is named
};

// The description beside the data file at data_path: its name with the extension ".json".
std::string sidecar_path(const std::string &data_path);

// Reads the description at path into out; no file leaves out empty. False, with the reason
// naming the file in *why, when it cannot be read or says what no description says.
bool read_sidecar(const std::string &path, Sidecar &out, std::string *why);

// The description of the data set's label and variables, as read_sidecar reads it.
std::string dataset_json(const std::string &label, const std::vector<const Variable *> &variables);

}  // namespace zuv
