// The columns of a data file named as variables. A name the file gives that no statement
// could name (as R writes "pooled.stratum") is read as a valid one, so the file is not lost
// for one column: each character other than a letter, digit or underscore, and a leading
// digit, becomes an underscore, and the name is cut to 32 characters. Two columns of one
// name, a column without one and a description of a variable that is no column are refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zuv/data/column_schema.h"
#include "zuv/data/dataset.h"
#include "zuv/data/dataset_reader.h"
#include "zuv/data/sidecar.h"

namespace zuv {

struct NamedColumns {
  ColumnSchema schema;                             // the variables' names, in column order
  std::vector<const DeclaredVariable *> declared;  // what the description says of each; null for nothing
  std::vector<char> text;                          // set where the description makes the column character
};

// Names the columns the reader found on line header_line of the file at path, whose
// description at json_path is sidecar; the names changed go to renamed. False, with the
// reason in *why, when the file cannot be read with these names.
bool name_columns(DatasetReader &reader, std::vector<std::string> names, int64_t header_line, const std::string &path,
                  const Sidecar &sidecar, const std::string &json_path, NamedColumns &out,
                  std::vector<ReadingRemarks::Renamed> &renamed, std::string *why);

}  // namespace zuv
