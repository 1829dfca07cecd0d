// The variables of a data set read from a file: a column is character when the description
// says so or its values are not all numbers, a numeric variable is 8 bytes long and a
// character one as long as its longest value (or the description's longer length), and the
// description's label and format go to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zuv/data/column_names.h"
#include "zuv/data/dataset.h"
#include "zuv/data/format.h"

namespace zuv {

// Adds to ds a variable for each of the columns, whose longest values and count of rows are
// read, from the file at path described at json_path. False, with the reason in *why, when
// the description does not fit the values; throws DatasetTooLarge when the rows cannot be held.
bool add_variables(Dataset &ds, const NamedColumns &columns, const std::vector<size_t> &longest, int64_t rows,
                   const FormatLibrary *formats, const std::string &path, const std::string &json_path,
                   std::string *why);

}  // namespace zuv
