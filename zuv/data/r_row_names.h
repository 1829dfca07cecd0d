// R's write.csv writes its row names as a first column with an empty header name: 1, 2, ..., n
// by default, and the numbers of the rows kept after a subset (2, 4, 5, ...). Such a file is
// refused for the empty name, and a note says where it came from.
#pragma once

#include <string>

namespace zuv {

// Whether the first field of every record after the header is a whole number of 1 or more
// (quoted or not), each larger than the one before, and there is at least one. A quoted line
// end breaks the sequence, and the answer is then no.
bool first_column_holds_row_numbers(const std::string &csv_path);

}  // namespace zuv
