/*
 * Names, reads and writes the JSON description that lies beside a data set's file. The reader
 * walks the parsed document entry by entry into a Sidecar and stops at the first key or type it
 * does not accept, so a misspelt key is reported rather than passed over. The writer puts its text
 * together directly, with the same keys the reader accepts.
 */
#include "zuv/data/sidecar.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "zuv/data/json_file.h"
#include "zuv/data/names.h"
#include "zuv/runtime/paths.h"

namespace zuv {

std::string sidecar_path(const std::string &data_path) {
  // Only the last extension is replaced: "class.csv" gives "class.json", and "a.b.csv" gives
  // "a.b.json".
  return std::filesystem::path(data_path).replace_extension(".json").string();
}

// The entries go into out as they are met, so after a false result it can hold part of the
// description. A failure writes through why without testing it.
bool read_sidecar(const std::string &path, Sidecar &out, std::string *why) {
  auto fail = [&](const std::string &reason) {
    *why = path + ": " + reason;
    return false;
  };
  bool present = false;
  const std::string problem = optional_file_problem(path, &present);
  if (!problem.empty()) return fail(problem);
  // A data file without a description is no error: out stays as the caller gave it.
  if (!present) return true;
  nlohmann::json doc;
  std::string reason;
  if (!read_json_object(path, &doc, &reason)) return fail(reason);
  for (auto &[key, value] : doc.items()) {
    if (key == "label") {
      if (!value.is_string()) return fail("the label must be a text");
      out.label = value.get<std::string>();
    } else if (key == "variables") {
      if (!value.is_object()) return fail("\"variables\" must be an object of variables by name");
      for (auto &[name, entry] : value.items()) {
        if (!entry.is_object()) return fail("the entry of " + name + " must be an object");
        DeclaredVariable d;
        for (auto &[field, v] : entry.items()) {
          // Each branch tests name and type together, so a known name with a value of the wrong
          // type also ends in the refusal below.
          if (field == "label" && v.is_string()) {
            d.label = v.get<std::string>();
          } else if (field == "format" && v.is_string()) {
            // The range is tested in 64 bits before the value is narrowed: 4294967297 is refused
            // here, where 32 bits would make it 1.
            d.format = v.get<std::string>();
          } else if (field == "length" && v.is_number_integer() && v.get<int64_t>() >= 1 &&
                     v.get<int64_t>() <= kMaxCharacterLength) {
            d.length = v.get<int32_t>();
          } else if (field == "type" && v.is_string() && (v == "num" || v == "char")) {
            d.numeric = v == "num";
          } else {
            return fail("the entry \"" + field + "\" of " + name +
                        " is not a label, format, length (1 to 32767) or type (\"num\" or \"char\")");
          }
        }
        // Names are compared in upper case, so "age" and "Age" in one description are the same
        // variable and the second is refused.
        if (!out.variables.emplace(upper_ascii(name), d).second) return fail(name + " is described twice");
      }
    } else {
      return fail("\"" + key + "\" is neither \"label\" nor \"variables\"");
    }
  }
  return true;
}

std::string dataset_json(const std::string &label, const std::vector<const Variable *> &variables) {
  // Written as text, as the library would lay it out, rather than built as a tree: a tree's
  // parts are copied and destroyed as it grows, and destroying one takes memory that its
  // destructor cannot do without.
  auto quoted = [](const std::string &text) { return nlohmann::json(text).dump(); };
  std::string out = "{\n";
  if (!label.empty()) out += "  \"label\": " + quoted(label) + ",\n";
  out += "  \"variables\": {";
  for (size_t i = 0; i < variables.size(); ++i) {
    const Variable &v = *variables[i];
    // The comma comes before every entry but the first, which leaves none after the last.
    out += (i == 0 ? "\n    " : ",\n    ") + quoted(v.name) +
           ": {\n      \"type\": " + (v.numeric ? "\"num\"" : "\"char\"");
    if (!v.numeric) out += ",\n      \"length\": " + std::to_string(v.length);
    if (!v.label.empty()) out += ",\n      \"label\": " + quoted(v.label);
    if (v.has_format) out += ",\n      \"format\": " + quoted(v.format.text());
    out += "\n    }";
  }
  // Without variables the brace closes on the line that opened it, as "{}".
  out += variables.empty() ? "}\n}\n" : "\n  }\n}\n";
  return out;
}

}  // namespace zuv
