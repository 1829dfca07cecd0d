/*
 * Walks the header's names from left to right, filling the schema, the description pointer and the
 * text flag of each column, and stops at the first name it must refuse. Only then does it look for
 * descriptions that match no column. The pointers in out.declared lead into sidecar, which must
 * therefore outlive out.
 */
#include "zuv/data/column_names.h"

#include <filesystem>
#include <unordered_map>

#include "zuv/data/names.h"
#include "zuv/runtime/clip.h"

namespace zuv {

bool name_columns(DatasetReader &reader, std::vector<std::string> names, int64_t header_line, const std::string &path,
                  const Sidecar &sidecar, const std::string &json_path, NamedColumns &out,
                  std::vector<ReadingRemarks::Renamed> &renamed, std::string *why) {
  auto at_line = [&](int64_t line, const std::string &reason) {
    *why = path + ", line " + std::to_string(line) + ": " + reason;
    return false;
  };
  out.declared.assign(names.size(), nullptr);
  out.text.assign(names.size(), 0);
  out.schema.json_name = std::filesystem::path(json_path).filename().string();
  std::unordered_map<std::string, size_t> column_of;  // by upper-case name
  column_of.reserve(names.size());
  std::vector<std::string> header(names.size());  // the file's name of a column read with another
  for (size_t j = 0; j < names.size(); ++j) {
    std::string &name = names[j];
    if (name.empty()) {
      reader.explain_empty_name(j);
      return at_line(header_line, "the name of column " + std::to_string(j + 1) + " is empty");
    }
    if (!is_valid_name(name)) {
      header[j] = name;
      name = repaired_name(name);
      renamed.push_back({header[j], name});
    }
    // Names are compared after repair and without regard to case, so "a.b" and "A_B" collide: the
    // first is read as a_b, and both have the key A_B.
    const auto [seen, added] = column_of.emplace(upper_ascii(name), j);
    if (!added) {
      std::string whence;
      for (size_t k : {seen->second, j}) {
        if (!header[k].empty()) whence += "; " + quoted_text(header[k]) + " is read as " + name;
      }
      return at_line(header_line, "variable " + name + " is named twice, in columns " +
                                      std::to_string(seen->second + 1) + " and " + std::to_string(j + 1) + whence);
    }
    // The key is the upper-case name, so a description is found only if sidecar.variables is keyed
    // in upper case.
    auto d = sidecar.variables.find(seen->first);
    if (d != sidecar.variables.end()) {
      out.declared[j] = &d->second;
      if (d->second.numeric) out.text[j] = !*d->second.numeric;
    }
    out.schema.names.push_back(name);
    // A description that leaves numeric unset sets neither this flag nor out.text, so the column's
    // type stays open.
    out.schema.declared_numeric.push_back(out.declared[j] && out.declared[j]->numeric && *out.declared[j]->numeric);
  }
  for (const auto &entry : sidecar.variables) {
    if (column_of.count(entry.first) == 0) {
      *why = json_path + ": " + entry.first + " is not a column of " + std::filesystem::path(path).filename().string();
      return false;
    }
  }
  return true;
}

}  // namespace zuv
