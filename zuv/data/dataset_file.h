// Data sets as files: NAME.csv with a header row of variable names, and an optional NAME.json
// beside it:
//   {"label": "...",
//    "variables": {"age": {"label": "Age in years", "format": "5.1", "length": 8, "type": "num"}}}
// Every entry is optional; "type" ("num" or "char") overrides what the values suggest, and
// "length" gives a character variable more room than its longest value.
//
// A column is numeric when every value that is not empty is a number or a missing value
// (".", "._", ".A" to ".Z"); an empty value of a numeric column is ".". Character values keep
// their leading blanks; trailing blanks carry no meaning, and the longest value sets the
// length. A header name that is no variable name is read as one: each character other than a
// letter, digit or underscore, and a leading digit, becomes an underscore, and the name is cut
// to 32 characters. The data set's remarks tell the names changed and, for each character
// column that holds numbers too, its first value that is none.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "zuv/data/csv_file.h"
#include "zuv/data/dataset.h"

namespace zuv {

// A data set that does not fit in memory, or whose rows would be longer than the descriptors
// can hold; what() names the file and the sizes.
struct DatasetTooLarge : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the data set from csv_path (and the .json beside it); null, with the reason naming
// the file, the line and the problem in *why, when the files cannot be used. Throws
// DatasetTooLarge when it cannot be held. The file is read in parts of chunk_bytes, as many
// side by side as there are threads; the data set and every refusal do not depend on either.
std::unique_ptr<Dataset> read_dataset(const std::string &library, const std::string &member, const std::string &folder,
                                      const std::string &csv_path, const FormatLibrary *formats, std::string *why,
                                      size_t chunk_bytes = kCsvChunkBytes, int threads = 1);

// The JSON sidecar that describes the data set's label and variables.
std::string dataset_json(const std::string &label, const std::vector<const Variable *> &variables);

}  // namespace zuv

namespace zuv {

// The file of a member in a library folder with the given extension (".csv", ".json"): the
// one whose name matches without regard to letter case (the exact spelling first), else the
// member's name in lower case. Empty, with the reason in *why, when several match.
std::string member_file(const std::string &folder, const std::string &member, const std::string &extension,
                        std::string *why);

}  // namespace zuv
