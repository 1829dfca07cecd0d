#include "zuv/data/dataset_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

#include "zuv/data/csv_file.h"
#include "zuv/data/json_file.h"
#include "zuv/data/names.h"
#include "zuv/data/number_text.h"
#include "zuv/runtime/clip.h"
#include "zuv/runtime/paths.h"

namespace zuv {
namespace {

constexpr int32_t kMaxLength = 32767;
// Row positions and lengths are 32-bit in the variable descriptors.
constexpr int64_t kMaxRowLength = INT32_MAX / 8 * 8;

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_right(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// What NAME.json says about one variable.
struct Declared {
  std::string label, format;
  std::optional<int32_t> length;
  std::optional<bool> numeric;
};

struct Sidecar {
  std::string label;
  std::map<std::string, Declared> variables;  // by upper-case name; in order, so the first unknown one is named
};

bool read_sidecar(const std::string &path, Sidecar &out, std::string *why) {
  auto fail = [&](const std::string &reason) {
    *why = path + ": " + reason;
    return false;
  };
  bool present = false;
  const std::string problem = optional_file_problem(path, &present);
  if (!problem.empty()) return fail(problem);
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
        Declared d;
        for (auto &[field, v] : entry.items()) {
          if (field == "label" && v.is_string()) {
            d.label = v.get<std::string>();
          } else if (field == "format" && v.is_string()) {
            d.format = v.get<std::string>();
          } else if (field == "length" && v.is_number_integer() && v.get<int64_t>() >= 1 && v.get<int64_t>() <= kMaxLength) {
            d.length = v.get<int32_t>();
          } else if (field == "type" && v.is_string() && (v == "num" || v == "char")) {
            d.numeric = v == "num";
          } else {
            return fail("the entry \"" + field + "\" of " + name +
                        " is not a label, format, length (1 to 32767) or type (\"num\" or \"char\")");
          }
        }
        if (!out.variables.emplace(upper_ascii(name), d).second) return fail(name + " is described twice");
      }
    } else {
      return fail("\"" + key + "\" is neither \"label\" nor \"variables\"");
    }
  }
  return true;
}

// Large tables fill faster in huge pages: fewer faults and misses of the page tables.
void ask_for_huge_pages(void *memory, size_t bytes) {
  constexpr size_t kLarge = size_t{32} << 20;
  if (bytes < kLarge) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGE_SIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) / page * page;
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
}

struct Column {
  std::string name;
  bool numeric = true;
  size_t longest = 0;
  const Declared *declared = nullptr;
  // The values of a character column as read, blanks trimmed on the right, so the file needs
  // no second reading; given up when the column turns character after a number, whose text
  // is gone.
  bool had_number = false, kept_all = true;
  std::string kept;
  std::vector<size_t> kept_ends;
  bool keeping() const { return !numeric && kept_all; }
  std::string_view kept_value(size_t row) const {
    const size_t begin = row == 0 ? 0 : kept_ends[row - 1];
    return std::string_view(kept).substr(begin, kept_ends[row] - begin);
  }
};

}  // namespace

// The memory a data set may take at most: the machine's.
static uint64_t memory_limit() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : UINT64_MAX;
}

static std::unique_ptr<Dataset> read_dataset_unguarded(const std::string &library, const std::string &member,
                                                const std::string &folder, const std::string &csv_path,
                                                const FormatLibrary *formats, std::string *why,
                                                size_t chunk_bytes) {
  CsvFile reader(csv_path, chunk_bytes);
  std::error_code size_error;
  const uint64_t file_bytes = std::filesystem::file_size(csv_path, size_error);
  if (!reader.is_open() || size_error) {
    *why = csv_path + ": the file cannot be read";
    return nullptr;
  }
  const std::string json_path = std::filesystem::path(csv_path).replace_extension(".json").string();
  Sidecar sidecar;
  if (!read_sidecar(json_path, sidecar, why)) return nullptr;

  auto at_line = [&](int64_t line, const std::string &reason) {
    *why = csv_path + ", line " + std::to_string(line) + ": " + reason;
    return nullptr;
  };
  std::vector<std::string_view> values;
  std::vector<Column> columns;
  std::vector<double> cells;
  int64_t rows = 0;
  try {
    if (!reader.next(values)) {
      if (reader.read_failed()) {
        *why = csv_path + ": the file cannot be read";
        return nullptr;
      }
      return at_line(1, "the file has no header row");
    }
    std::unordered_map<std::string, size_t> column_of;  // by upper-case name
    column_of.reserve(values.size());
    for (size_t j = 0; j < values.size(); ++j) {
      const std::string name(values[j]);
      if (name.empty()) return at_line(reader.line(), "the name of column " + std::to_string(j + 1) + " is empty");
      if (!is_valid_name(name)) {
        return at_line(reader.line(), quoted_text(name) + " is not a valid variable name: up to 32 letters, digits and "
                                      "underscores, not starting with a digit");
      }
      const auto [seen, added] = column_of.emplace(upper_ascii(name), j);
      if (!added) {
        return at_line(reader.line(), "variable " + name + " is named twice, in columns " + std::to_string(seen->second + 1) +
                                          " and " + std::to_string(j + 1));
      }
      Column c;
      c.name = name;
      auto d = sidecar.variables.find(seen->first);
      if (d != sidecar.variables.end()) {
        c.declared = &d->second;
        if (d->second.numeric && !*d->second.numeric) c.numeric = false;
      }
      columns.push_back(std::move(c));
    }
    for (const auto &entry : sidecar.variables) {
      if (column_of.count(entry.first) == 0) {
        *why = json_path + ": " + entry.first + " is not a column of " + std::filesystem::path(csv_path).filename().string();
        return nullptr;
      }
    }
    const size_t width = columns.size();
    // A row takes at least a byte a value (its commas and line end), so the file's size
    // bounds the cells from above; the room reserved and never written costs no memory.
    const uint64_t most_rows = file_bytes / std::max<size_t>(width, 1) + 1;
    if (width > 0 && most_rows <= memory_limit() / 8 / width) {
      cells.reserve(most_rows * width);
      ask_for_huge_pages(cells.data(), cells.capacity() * sizeof(double));
    }
    const double dot = missing_value(qvmiss_dot);
    while (reader.next(values)) {
      if (values.size() != width) {
        return at_line(reader.line(), "the row has " + std::to_string(values.size()) + " values, but the header names " +
                                          std::to_string(width) + " variables");
      }
      for (size_t j = 0; j < width; ++j) {
        Column &c = columns[j];
        c.longest = std::max(c.longest, trim_right(values[j]).size());
        double v = 0;
        if (c.numeric) {
          const std::string_view t = trim(values[j]);
          if (t.empty()) {
            v = dot;
          } else if (auto number = parse_numeric(t)) {
            v = *number;
            c.had_number = true;
          } else if (c.declared && c.declared->numeric) {
            return at_line(reader.line(), quoted_text(t) + " is not a number, and " +
                                              std::filesystem::path(json_path).filename().string() + " makes " +
                                              c.name + " numeric");
          } else {
            c.numeric = false;
            c.kept_all = !c.had_number;
            if (c.kept_all) c.kept_ends.assign(static_cast<size_t>(rows), 0);  // all empty so far
          }
        }
        if (c.keeping()) {
          c.kept.append(trim_right(values[j]));
          c.kept_ends.push_back(c.kept.size());
        }
        cells.push_back(v);
      }
      ++rows;
    }
    if (reader.read_failed()) {
      *why = csv_path + ": the file cannot be read";
      return nullptr;
    }
  } catch (const CsvError &e) {
    return at_line(e.line, e.what());
  }

  // Sizes in 64 bits, checked before anything is laid out or allocated.
  uint64_t row_bytes = 0;
  for (const Column &c : columns) {
    uint64_t length = c.numeric ? 8 : std::max<uint64_t>(c.longest, 1);
    if (!c.numeric && c.declared && c.declared->length) length = std::max<uint64_t>(length, *c.declared->length);
    row_bytes += (length + 7) / 8 * 8;
  }
  if (row_bytes > static_cast<uint64_t>(kMaxRowLength)) {
    throw DatasetTooLarge(csv_path + ": an observation of its " + std::to_string(columns.size()) + " variables takes " +
                          std::to_string(row_bytes) + " bytes, more than " + std::to_string(kMaxRowLength));
  }
  if (rows > 0 && row_bytes > memory_limit() / static_cast<uint64_t>(rows)) {
    throw DatasetTooLarge(csv_path + ": its " + std::to_string(rows) + " observations of " + std::to_string(row_bytes) +
                          " bytes need more than the machine's " + std::to_string(memory_limit()) + " bytes");
  }
  auto ds = std::make_unique<Dataset>(library, member, folder, false);
  ds->label = sidecar.label;
  bool any_character = false;
  for (Column &c : columns) {
    auto v = std::make_unique<Variable>();
    v->name = c.name;
    v->numeric = c.numeric;
    v->length = c.numeric ? 8 : static_cast<int32_t>(std::max<size_t>(c.longest, 1));
    if (!c.numeric && c.longest > static_cast<size_t>(kMaxLength)) {
      *why = csv_path + ": the values of " + c.name + " are longer than " + std::to_string(kMaxLength) + " bytes";
      return nullptr;
    }
    if (const Declared *d = c.declared) {
      v->label = d->label;
      if (d->length) {
        if (c.numeric && *d->length != 8) {
          *why = json_path + ": " + c.name + " is numeric, so its length is 8";
          return nullptr;
        }
        if (!c.numeric && *d->length < v->length) {
          *why = json_path + ": the length " + std::to_string(*d->length) + " of " + c.name +
                 " is less than its longest value (" + std::to_string(v->length) + ")";
          return nullptr;
        }
        v->length = *d->length;
      }
      if (!d->format.empty()) {
        std::string reason;
        auto f = parse_format(d->format, c.numeric, formats, &reason);
        if (!f) {
          *why = json_path + ": the format of " + c.name + ": " + reason;
          return nullptr;
        }
        v->format = *f;
        v->has_format = true;
      }
    }
    if (!v->has_format) v->format = default_format(v->numeric, v->length);
    any_character = any_character || !c.numeric;
    ds->add_variable(std::move(v));
  }

  if (!any_character) {
    ds->set_rows(std::move(cells), rows);  // the rows are the cells as they stand
    return ds;
  }
  const size_t width = columns.size();
  const size_t stride = static_cast<size_t>(ds->row_length()) / 8;
  // When every character value takes eight bytes or fewer, the rows have the layout of the
  // cells, so they are written over the cells rather than into a second table.
  const bool in_place = stride == width;
  std::vector<double> copied;
  if (!in_place) {
    copied.reserve(static_cast<size_t>(rows) * stride);
    ask_for_huge_pages(copied.data(), copied.capacity() * sizeof(double));  // before the first touch
    copied.resize(static_cast<size_t>(rows) * stride);
  }
  std::vector<double> &table = in_place ? cells : copied;
  // Only a column whose values were not all kept needs the file read again.
  std::optional<CsvFile> again;
  for (const Column &c : columns) {
    if (!c.numeric && !c.kept_all && !again) {
      again.emplace(csv_path, chunk_bytes);
      again->next(values);
    }
  }
  for (int64_t i = 0; i < rows; ++i) {
    if (again) again->next(values);
    char *row = reinterpret_cast<char *>(table.data() + static_cast<size_t>(i) * stride);
    for (size_t j = 0; j < width; ++j) {
      const Variable &v = *ds->variable(static_cast<int32_t>(j + 1));
      const Column &c = columns[j];
      if (v.numeric) {
        if (!in_place) std::memcpy(row + v.position, &cells[static_cast<size_t>(i) * width + j], 8);
      } else {
        const std::string_view s = c.kept_all ? c.kept_value(static_cast<size_t>(i)) : trim_right(values[j]);
        std::memset(row + v.position, ' ', static_cast<size_t>(v.length));
        std::memcpy(row + v.position, s.data(), s.size());
        // The bytes past the value's length are zero, as in a fresh table.
        if (in_place) std::memset(row + v.position + v.length, 0, static_cast<size_t>(8 - v.length));
      }
    }
  }
  ds->set_rows(std::move(table), rows);
  return ds;
}

std::unique_ptr<Dataset> read_dataset(const std::string &library, const std::string &member,
                                      const std::string &folder, const std::string &csv_path,
                                      const FormatLibrary *formats, std::string *why, size_t chunk_bytes) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  try {
    return read_dataset_unguarded(library, member, folder, csv_path, formats, why, chunk_bytes);
  } catch (const std::bad_alloc &) {
    throw DatasetTooLarge(csv_path + ": there is not enough memory to read it");
  } catch (const std::length_error &) {
    throw DatasetTooLarge(csv_path + ": there is not enough memory to read it");
  }
}

std::string dataset_json(const std::string &label, const std::vector<const Variable *> &variables) {
  nlohmann::ordered_json doc;
  if (!label.empty()) doc["label"] = label;
  nlohmann::ordered_json vars = nlohmann::ordered_json::object();
  for (const Variable *v : variables) {
    nlohmann::ordered_json e;
    e["type"] = v->numeric ? "num" : "char";
    if (!v->numeric) e["length"] = v->length;
    if (!v->label.empty()) e["label"] = v->label;
    if (v->has_format) e["format"] = v->format.text();
    // The names are unique, so each goes at the end without the object's linear search.
    vars.get_ref<nlohmann::ordered_json::object_t &>().emplace_back(v->name, std::move(e));
  }
  doc["variables"] = vars;
  return doc.dump(2) + "\n";
}

}  // namespace zuv

namespace zuv {

std::string member_file(const std::string &folder, const std::string &member, const std::string &extension,
                        std::string *why) {
  namespace fs = std::filesystem;
  const std::string wanted = member + extension;
  std::error_code ec;
  if (fs::is_regular_file(fs::path(folder) / wanted, ec)) return (fs::path(folder) / wanted).string();
  std::vector<std::string> matches;
  // Stepped with an error code, so an unreadable folder never throws.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (same_name(name, wanted) && it->is_regular_file(kind)) matches.push_back(name);
  }
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end());
    if (why) *why = "the files " + matches[0] + " and " + matches[1] + " of " + folder + " differ only in letter case";
    return std::string();
  }
  if (matches.size() == 1) return (fs::path(folder) / matches[0]).string();
  std::string lower = wanted;
  for (char &c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return (fs::path(folder) / lower).string();
}

}  // namespace zuv
