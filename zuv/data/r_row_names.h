// R's write.csv writes its row names as a first column with an empty header name, and by
// default they are 1, 2, ..., n: such a file is refused for the empty name, and a note says
// where it came from.
#pragma once

#include <string>

namespace zuv {

// Whether the first field of every record after the header is the record's number, 1 to n
// (quoted or not), and there is at least one. A quoted line end breaks the count, and the
// answer is then no.
bool first_column_counts_rows(const std::string &csv_path);

}  // namespace zuv
