/*
 * Loads a member's data file and its JSON description into a Dataset, and finds which file in a
 * folder a member name stands for. Both read_dataset overloads end in read_dataset_unguarded,
 * which goes from the opened pair to the column names, then the cells, the variables and last the
 * laid out rows, each stage using what the one before left. A refusal comes back as null with a
 * reason, while lack of memory leaves as DatasetTooLarge.
 */
#include "zuv/data/dataset_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "zuv/data/column_names.h"
#include "zuv/data/csv_dataset_reader.h"
#include "zuv/data/dataset_variables.h"
#include "zuv/data/library_lock.h"
#include "zuv/data/names.h"
#include "zuv/data/sidecar.h"
#include "zuv/runtime/interrupts.h"

namespace zuv {

static std::unique_ptr<Dataset> read_dataset_unguarded(DatasetReader &reader, const std::string &library,
                                                       const std::string &member, const std::string &folder,
                                                       const std::string &path, const FormatLibrary *formats,
                                                       std::string *why) {
  // Both files are opened under the library's lock, so they are one writer's pair; the rows are
  // read afterwards from the file that is open. In a library no run has written yet there is
  // no lock file: the pair is opened again, under the lock, when a first writer came meanwhile.
  const std::string json_path = sidecar_path(path);
  LibraryLock lock;
  Sidecar sidecar;
  do {
    if (!lock.take(folder, LibraryLock::Use::read, why)) return nullptr;
    if (!reader.open(path)) {
      // In a do-while, continue jumps to the condition at the bottom, so writer_came() is asked
      // once more before the pair is opened again.
      if (lock.writer_came()) continue;
      *why = path + ": the file cannot be read";
      return nullptr;
    }
    pause_point("open");
    // A second pass must not keep entries that the first description left behind.
    sidecar = Sidecar();
    if (!read_sidecar(json_path, sidecar, why) && !lock.writer_came()) return nullptr;
  } while (lock.writer_came());
  lock.release();

  std::vector<std::string> names;
  int64_t header_line = 0;
  if (!reader.read_names(names, header_line, why)) return nullptr;
  ReadingRemarks remarks;
  remarks.file = path;
  NamedColumns columns;
  if (!name_columns(reader, std::move(names), header_line, path, sidecar, json_path, columns, remarks.renamed, why)) {
    return nullptr;
  }
  // The character flags in columns.text are final only after this call, so no type may be taken
  // from them earlier.
  if (!reader.read_rows(columns.schema, columns.text, why)) return nullptr;
  remarks.character = reader.text_columns_with_numbers(columns.schema.names);

  auto ds = std::make_unique<Dataset>(library, member, folder, false);
  if (!add_variables(*ds, columns, reader.longest(), reader.rows(), formats, path, json_path, why)) return nullptr;
  ds->label = sidecar.label;
  ds->remarks = std::move(remarks);
  // Rows come last because their length and the values' positions are settled by the variables
  // added above.
  ds->set_rows(reader.lay_out_rows(*ds), reader.rows());
  return ds;
}

std::unique_ptr<Dataset> read_dataset(DatasetReader &reader, const std::string &library, const std::string &member,
                                      const std::string &folder, const std::string &path, const FormatLibrary *formats,
                                      std::string *why) {
  // The unguarded function writes through why without a test, so a null pointer is replaced here.
  std::string ignored;
  if (why == nullptr) why = &ignored;
  try {
    // A DatasetTooLarge thrown further down, with the sizes in its text, is neither of the two
    // caught types and passes unchanged.
    return read_dataset_unguarded(reader, library, member, folder, path, formats, why);
  } catch (const std::bad_alloc &) {
    throw DatasetTooLarge(path + ": there is not enough memory to read it");
  } catch (const std::length_error &) {
    throw DatasetTooLarge(path + ": there is not enough memory to read it");
  }
}

std::unique_ptr<Dataset> read_dataset(const std::string &library, const std::string &member, const std::string &folder,
                                      const std::string &csv_path, const FormatLibrary *formats, std::string *why,
                                      size_t chunk_bytes, int threads) {
  CsvDatasetReader reader(chunk_bytes, threads);
  return read_dataset(reader, library, member, folder, csv_path, formats, why);
}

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
    // The name is compared first, so other entries cost no fstatat call. Flag 0 follows symbolic
    // links: a link to a regular file counts as a match.
    if (same_name(entry->d_name, wanted) && ::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) == 0 &&
        S_ISREG(st.st_mode)) {
      matches.push_back(entry->d_name);
    }
  }
  if (matches.size() > 1) {
    // readdir promises no order; sorting makes the message name the same two files each time, even
    // when more match.
    std::sort(matches.begin(), matches.end());
    if (why) *why = "the files " + matches[0] + " and " + matches[1] + " of " + folder + " differ only in letter case";
    return std::string();
  }
  if (matches.size() == 1) return (fs::path(folder) / matches[0]).string();
  // No file matched. The path returned may name nothing, so the caller has to test for presence:
  // LALONDE with .csv gives lalonde.csv.
  std::string lower = wanted;
  for (char &c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return (fs::path(folder) / lower).string();
}

}  // namespace zuv
