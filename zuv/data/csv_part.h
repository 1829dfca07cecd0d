// One part of a CSV file's records, read on its own: the numbers into a row of cells per
// record, what the values say of each column's type and length, and the values of the
// columns that hold text. Parts read side by side join into what one reading gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zuv/data/column_schema.h"
#include "zuv/data/row_store.h"

namespace zuv {

// The values of a column in the records of a part, blanks trimmed on the right; none kept
// means every value is empty.
struct TextPiece {
  std::string bytes;
  std::vector<size_t> ends;
  void add(std::string_view value) {
    bytes.append(value);
    ends.push_back(bytes.size());
  }
  std::string_view value(size_t row) const {
    if (ends.empty()) return std::string_view();
    const size_t begin = row == 0 ? 0 : ends[row - 1];
    return std::string_view(bytes).substr(begin, ends[row] - begin);
  }
};

struct PartColumn {
  bool text = false;        // holds a value that is no number, or was known to hold text
  bool had_number = false;  // a number was read while the column was numeric
  size_t longest = 0;       // of the values trimmed on the right
  TextPiece values;         // every value, once the column holds text
  // The value that turned the column to text in this part, and its line (the part's first
  // line is 1; 0 when the part did not turn it).
  std::string turned_by;
  int64_t turned_line = 0;
};

struct PartRead {
  int64_t rows = 0, lines = 0;  // records read; line ends passed
  bool failed = false;
  int64_t failed_line = 0;  // the part's first line is 1
  std::string problem;
  std::vector<PartColumn> columns;
};

// Reads the whole records of `text`, appending a row of `width` cells per record (a number,
// "." for an empty value, 0 in a text column). Columns marked in text_known hold text from
// the first record. Stops at the first problem, which `out` names with its line.
void read_part(std::string_view text, const ColumnSchema &schema, const std::vector<char> &text_known, RowStore &cells,
               PartRead &out);

// Appends to pieces[i] the values of column columns[i] of the first `rows` records of text.
// False when the text does not hold that many records of the schema's width.
bool collect_text(std::string_view text, size_t width, const std::vector<size_t> &columns, int64_t rows,
                  const std::vector<TextPiece *> &pieces);

}  // namespace zuv
