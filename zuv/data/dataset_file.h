// Data sets as files: NAME.csv (or another format's file, dataset_reader.h) and an optional
// NAME.json beside it that describes the data set's label and variables (sidecar.h). The
// names of the columns are made valid (column_names.h) and the variables take their types,
// lengths and formats from the values and the description (dataset_variables.h). The data
// set's remarks tell the names changed and, for each character column that holds numbers
// too, its first value that is none.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "zuv/data/csv_file.h"
#include "zuv/data/dataset.h"
#include "zuv/data/dataset_reader.h"
#include "zuv/data/format.h"
#include "zuv/data/sidecar.h"

namespace zuv {

// A data set that does not fit in memory, or whose rows would be longer than the descriptors
// can hold; what() names the file and the sizes.
struct DatasetTooLarge : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the data set from the file at path with the reader of its format (and the .json
// beside it); null, with the reason naming the file, the line and the problem in *why, when
// the files cannot be used. Throws DatasetTooLarge when it cannot be held.
std::unique_ptr<Dataset> read_dataset(DatasetReader &reader, const std::string &library, const std::string &member,
                                      const std::string &folder, const std::string &path, const FormatLibrary *formats,
                                      std::string *why);

// The same of a CSV file, read in parts of chunk_bytes, as many side by side as there are
// threads; the data set and every refusal do not depend on either.
std::unique_ptr<Dataset> read_dataset(const std::string &library, const std::string &member, const std::string &folder,
                                      const std::string &csv_path, const FormatLibrary *formats, std::string *why,
                                      size_t chunk_bytes = kCsvChunkBytes, int threads = 1);

}  // namespace zuv

namespace zuv {

// The file of a member in a library folder with the given extension (".csv", ".json"): the
// one whose name matches without regard to letter case (the exact spelling first), else the
// member's name in lower case. Empty, with the reason in *why, when several match.
std::string member_file(const std::string &folder, const std::string &member, const std::string &extension,
                        std::string *why);

}  // namespace zuv
