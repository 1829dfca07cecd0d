// Where the records of a CSV text end, found without reading the records: a line end ends a
// record when an even number of quotes stands before it (a quoted value may hold line ends,
// and a doubled quote inside one counts twice). Counting the quotes of each block of a text
// tells every block whether it starts inside quotes, so blocks are split independently.
#pragma once

#include <cstddef>
#include <string_view>

namespace zuv {

size_t count_quotes(std::string_view text);

// Just past the first line end at or after `from` that ends a record, given whether `from`
// stands inside quotes; text.size() when there is none.
size_t next_record_start(std::string_view text, size_t from, bool quoted_at_from);

// Just past the last line end of the text that ends a record, given whether the end of the
// text stands inside quotes; 0 when there is none. The text begins where a record begins.
size_t last_record_end(std::string_view text, bool quoted_at_end);

}  // namespace zuv
