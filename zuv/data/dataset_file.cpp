#include "zuv/data/dataset_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "zuv/data/csv_file.h"
#include "zuv/data/csv_records.h"
#include "zuv/data/csv_rows.h"
#include "zuv/data/json_file.h"
#include "zuv/data/library_lock.h"
#include "zuv/data/names.h"
#include "zuv/data/number_text.h"
#include "zuv/data/r_row_names.h"
#include "zuv/data/work_crew.h"
#include "zuv/runtime/clip.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/paths.h"

namespace zuv {
namespace {

constexpr int32_t kMaxLength = 32767;
// Row positions and lengths are 32-bit in the variable descriptors.
constexpr int64_t kMaxRowLength = INT32_MAX / 8 * 8;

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
          } else if (field == "length" && v.is_number_integer() && v.get<int64_t>() >= 1 &&
                     v.get<int64_t>() <= kMaxLength) {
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

// Whether a column read as text holds a number too, a sign that its text values stand for
// something else (as R's NA for a missing number).
bool holds_number(const std::vector<CsvPart> &parts, size_t column) {
  for (const CsvPart &p : parts) {
    if (p.columns[column].had_number) return true;
  }
  for (const CsvPart &p : parts) {
    const TextPiece &values = p.columns[column].values;
    for (size_t r = 0; r < values.ends.size(); ++r) {
      std::string_view v = values.value(r);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      const auto number = parse_numeric(v);
      if (number && !is_missing(*number)) return true;
    }
  }
  return false;
}

constexpr size_t kSampleBytes = size_t{1} << 20;

uint64_t line_ends(std::string_view text) {
  uint64_t n = 0;
  for (const char *at = text.data(), *end = at + text.size();
       (at = static_cast<const char *>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr; ++at)
    ++n;
  return n;
}

// The rows the file will be found to hold, reckoned before they are read for the room of their
// cells: from the line ends in what the first window holds past the header, a sixteenth more
// for rows that grow longer further on, and no more than a row of a byte a value (its commas
// and line end) leaves room for. Room reserved and never written costs no memory, but it counts
// against an address-space limit (ulimit -v); the cells grow as rows come where it falls short.
uint64_t expected_rows(const CsvFile &file, uint64_t file_bytes, size_t width) {
  const uint64_t most = file_bytes / std::max<size_t>(width, 1) + 1;
  if (file.at_end()) return std::min(most, line_ends(file.buffered()) + 1);
  // A mebibyte tells the rows' length as well as the whole window would, in a fraction of the
  // time: the window holds a mebibyte for each reading thread.
  const std::string_view window = file.buffered().substr(0, kSampleBytes);
  const uint64_t lines = line_ends(window);
  if (lines == 0 || file_bytes <= file.buffered_offset()) return 0;
  const double per_byte = static_cast<double>(lines) / static_cast<double>(window.size());
  const double rest = static_cast<double>(file_bytes - file.buffered_offset());
  return std::min(most, static_cast<uint64_t>(rest * per_byte * 17 / 16) + 16);
}

}  // namespace

// The memory a data set may take at most: the machine's.
static uint64_t memory_limit() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : UINT64_MAX;
}

static std::unique_ptr<Dataset> read_dataset_unguarded(const std::string &library, const std::string &member,
                                                       const std::string &folder, const std::string &csv_path,
                                                       const FormatLibrary *formats, std::string *why,
                                                       size_t chunk_bytes, int threads) {
  // Both files are opened under the library's lock, so they are one writer's pair; the rows are
  // read afterwards from the file that is open. In a library no run has written yet there is
  // no lock file: the pair is opened again, under the lock, when a first writer came meanwhile.
  const std::string json_path = std::filesystem::path(csv_path).replace_extension(".json").string();
  chunk_bytes = std::max<size_t>(chunk_bytes, 1);
  const int most_threads = std::max(threads, 1);
  LibraryLock lock;
  std::optional<CsvFile> file;
  Sidecar sidecar;
  uint64_t file_bytes = 0;
  do {
    if (!lock.take(folder, LibraryLock::Use::read, why)) return nullptr;
    std::error_code size_error;
    file_bytes = std::filesystem::file_size(csv_path, size_error);
    // No more threads than the file has parts: a small file is read without starting any.
    const uint64_t parts = size_error ? 1 : file_bytes / chunk_bytes + 1;
    threads = static_cast<int>(std::clamp<uint64_t>(parts, 1, static_cast<uint64_t>(most_threads)));
    // A window need not be longer than the file, which then is read at once.
    file.emplace(csv_path,
                 static_cast<size_t>(std::min<uint64_t>(chunk_bytes * static_cast<uint64_t>(threads), file_bytes + 1)));
    if (!file->is_open() || size_error) {
      if (lock.writer_came()) continue;
      *why = csv_path + ": the file cannot be read";
      return nullptr;
    }
    pause_point("open");
    sidecar = Sidecar();
    if (!read_sidecar(json_path, sidecar, why) && !lock.writer_came()) return nullptr;
  } while (lock.writer_came());
  lock.release();

  auto at_line = [&](int64_t line, const std::string &reason) {
    *why = csv_path + ", line " + std::to_string(line) + ": " + reason;
    return nullptr;
  };
  auto refused = [&](const CsvProblem &p) {
    *why = p.unreadable ? csv_path + ": the file cannot be read"
                        : csv_path + (p.line > 0 ? ", line " + std::to_string(p.line) : std::string()) + ": " + p.what;
    return nullptr;
  };
  WorkCrew crew(threads);
  CsvRecords records(*file, crew);
  std::vector<std::string> names;
  int64_t header_line = 0;
  if (!records.read_header(names, header_line)) return refused(records.problem());
  std::vector<const Declared *> declared(names.size(), nullptr);
  CsvSchema schema;
  schema.json_name = std::filesystem::path(json_path).filename().string();
  std::vector<char> text(names.size(), 0);
  std::unordered_map<std::string, size_t> column_of;  // by upper-case name
  column_of.reserve(names.size());
  ReadingRemarks remarks;
  remarks.file = csv_path;
  // Names the file gives that no statement could name (as R writes "pooled.stratum") are
  // read as valid ones, so the file is not lost for one column.
  std::vector<std::string> header(names.size());  // the file's name of a column read with another
  for (size_t j = 0; j < names.size(); ++j) {
    std::string &name = names[j];
    if (name.empty()) {
      Host *host = Host::current_or_null();
      if (j == 0 && host != nullptr && first_column_holds_row_numbers(csv_path)) {
        host->host_message("csvrownames", {text_arg(csv_path)});
      }
      return at_line(header_line, "the name of column " + std::to_string(j + 1) + " is empty");
    }
    if (!is_valid_name(name)) {
      header[j] = name;
      name = repaired_name(name);
      remarks.renamed.push_back({header[j], name});
    }
    const auto [seen, added] = column_of.emplace(upper_ascii(name), j);
    if (!added) {
      std::string whence;
      for (size_t k : {seen->second, j}) {
        if (!header[k].empty()) whence += "; " + quoted_text(header[k]) + " is read as " + name;
      }
      return at_line(header_line, "variable " + name + " is named twice, in columns " +
                                      std::to_string(seen->second + 1) + " and " + std::to_string(j + 1) + whence);
    }
    auto d = sidecar.variables.find(seen->first);
    if (d != sidecar.variables.end()) {
      declared[j] = &d->second;
      if (d->second.numeric) text[j] = !*d->second.numeric;
    }
    schema.names.push_back(name);
    schema.declared_numeric.push_back(declared[j] && declared[j]->numeric && *declared[j]->numeric);
  }
  for (const auto &entry : sidecar.variables) {
    if (column_of.count(entry.first) == 0) {
      *why =
          json_path + ": " + entry.first + " is not a column of " + std::filesystem::path(csv_path).filename().string();
      return nullptr;
    }
  }
  const size_t width = names.size();
  RowStore cells;
  const uint64_t rows_expected = expected_rows(*file, file_bytes, width);
  if (width > 0 && rows_expected > 0 && rows_expected <= memory_limit() / 8 / width) {
    cells.reserve(rows_expected * width);
    ask_for_huge_pages(cells.data(), cells.capacity() * sizeof(double));
  }
  if (!records.read_rows(schema, text, cells)) return refused(records.problem());
  const int64_t rows = records.rows();
  for (size_t j = 0; j < width; ++j) {
    const FirstText &first = records.first_text()[j];
    if (first.line > 0 && holds_number(records.parts(), j)) {
      remarks.character.push_back({names[j], first.value, first.line});
    }
  }

  // Sizes in 64 bits, checked before anything is laid out or allocated.
  uint64_t row_bytes = 0;
  for (size_t j = 0; j < width; ++j) {
    uint64_t length = !text[j] ? 8 : std::max<uint64_t>(records.longest()[j], 1);
    if (text[j] && declared[j] && declared[j]->length) length = std::max<uint64_t>(length, *declared[j]->length);
    row_bytes += (length + 7) / 8 * 8;
  }
  if (row_bytes > static_cast<uint64_t>(kMaxRowLength)) {
    throw DatasetTooLarge(csv_path + ": an observation of its " + std::to_string(width) + " variables takes " +
                          std::to_string(row_bytes) + " bytes, more than " + std::to_string(kMaxRowLength));
  }
  if (rows > 0 && row_bytes > memory_limit() / static_cast<uint64_t>(rows)) {
    throw DatasetTooLarge(csv_path + ": its " + std::to_string(rows) + " observations of " + std::to_string(row_bytes) +
                          " bytes need more than the machine's " + std::to_string(memory_limit()) + " bytes");
  }
  auto ds = std::make_unique<Dataset>(library, member, folder, false);
  ds->label = sidecar.label;
  ds->remarks = std::move(remarks);
  for (size_t j = 0; j < width; ++j) {
    const bool numeric = !text[j];
    const size_t longest = records.longest()[j];
    auto v = std::make_unique<Variable>();
    v->name = names[j];
    v->numeric = numeric;
    v->length = numeric ? 8 : static_cast<int32_t>(std::min<size_t>(std::max<size_t>(longest, 1), INT32_MAX));
    if (!numeric && longest > static_cast<size_t>(kMaxLength)) {
      *why = csv_path + ": the values of " + names[j] + " are longer than " + std::to_string(kMaxLength) + " bytes";
      return nullptr;
    }
    if (const Declared *d = declared[j]) {
      v->label = d->label;
      if (d->length) {
        if (numeric && *d->length != 8) {
          *why = json_path + ": " + names[j] + " is numeric, so its length is 8";
          return nullptr;
        }
        if (!numeric && *d->length < v->length) {
          *why = json_path + ": the length " + std::to_string(*d->length) + " of " + names[j] +
                 " is less than its longest value (" + std::to_string(v->length) + ")";
          return nullptr;
        }
        v->length = *d->length;
      }
      if (!d->format.empty()) {
        std::string reason;
        auto f = parse_format(d->format, numeric, formats, &reason);
        if (!f) {
          *why = json_path + ": the format of " + names[j] + ": " + reason;
          return nullptr;
        }
        v->format = *f;
        v->has_format = true;
      }
    }
    if (!v->has_format) v->format = default_format(v->numeric, v->length);
    ds->add_variable(std::move(v));
  }
  ds->set_rows(lay_out_rows(std::move(cells), rows, records.parts(), *ds, crew), rows);
  return ds;
}

std::unique_ptr<Dataset> read_dataset(const std::string &library, const std::string &member, const std::string &folder,
                                      const std::string &csv_path, const FormatLibrary *formats, std::string *why,
                                      size_t chunk_bytes, int threads) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  try {
    return read_dataset_unguarded(library, member, folder, csv_path, formats, why, chunk_bytes, threads);
  } catch (const std::bad_alloc &) {
    throw DatasetTooLarge(csv_path + ": there is not enough memory to read it");
  } catch (const std::length_error &) {
    throw DatasetTooLarge(csv_path + ": there is not enough memory to read it");
  }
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
    out += (i == 0 ? "\n    " : ",\n    ") + quoted(v.name) +
           ": {\n      \"type\": " + (v.numeric ? "\"num\"" : "\"char\"");
    if (!v.numeric) out += ",\n      \"length\": " + std::to_string(v.length);
    if (!v.label.empty()) out += ",\n      \"label\": " + quoted(v.label);
    if (v.has_format) out += ",\n      \"format\": " + quoted(v.format.text());
    out += "\n    }";
  }
  out += variables.empty() ? "}\n}\n" : "\n  }\n}\n";
  return out;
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
  // Read with the system's calls: an unreadable folder has no match, and running out of memory
  // on the way throws rather than ending the process (the library's error-code iterator cannot
  // throw, so it would).
  const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
  while (dir != nullptr) {
    const dirent *entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    struct stat st {};
    if (same_name(entry->d_name, wanted) && ::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) == 0 &&
        S_ISREG(st.st_mode)) {
      matches.push_back(entry->d_name);
    }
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
