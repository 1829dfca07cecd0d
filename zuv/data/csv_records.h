// The records of a CSV file read on a crew of threads, with the result of one reading: each
// window of the file is cut where its last whole record ends, and split into a part per
// thread at record ends found by counting quotes; the parts are read side by side and joined
// in file order. The first problem in file order is the one reported, with its line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zuv/data/csv_file.h"
#include "zuv/data/csv_part.h"
#include "zuv/data/row_store.h"
#include "zuv/data/work_crew.h"

namespace zuv {

// A part of the file as read, kept for its text values until the rows are laid out.
struct CsvPart {
  uint64_t offset = 0;  // of its bytes in the file
  size_t bytes = 0;
  int64_t first_row = 0, rows = 0;
  std::vector<PartColumn> columns;
  std::vector<size_t> reread;  // columns that turned to text after the part was let go
};

// The first value of a column that is no number, and its line; line 0 when the column did not
// turn to text while it was read.
struct FirstText {
  int64_t line = 0;
  std::string value;
};

struct CsvProblem {
  bool unreadable = false;  // the file fails to read
  int64_t line = 0;         // where the problem is; 0 for one of the whole file
  std::string what;
};

class CsvRecords {
 public:
  CsvRecords(CsvFile &file, WorkCrew &crew) : file_(file), crew_(crew) {}

  // The first record: the column names. False with the problem when there is none.
  bool read_header(std::vector<std::string> &names, int64_t &line);
  // The records after the header, a row of cells each appended to `cells`. text[j] is set
  // when column j holds text (given set for the columns that hold text whatever they say).
  bool read_rows(const ColumnSchema &schema, std::vector<char> &text, RowStore &cells);

  const CsvProblem &problem() const { return problem_; }
  int64_t rows() const { return rows_; }
  const std::vector<size_t> &longest() const { return longest_; }
  const std::vector<FirstText> &first_text() const { return first_text_; }
  std::vector<CsvPart> &parts() { return parts_; }

 private:
  bool fail(int64_t line, std::string what);
  bool unreadable();
  void join_columns(size_t count, const std::vector<int64_t> &first_lines, std::vector<char> &text);
  bool reread_parts(size_t width);

  CsvFile &file_;
  WorkCrew &crew_;
  int64_t line_ = 1;  // of the first byte not yet read
  int64_t rows_ = 0;
  CsvProblem problem_;
  std::vector<size_t> longest_;
  std::vector<FirstText> first_text_;
  std::vector<CsvPart> parts_;
  std::vector<PartRead> reads_;
  std::vector<RowStore> pieces_;  // the cells of each part but the first, reused window after window
};

}  // namespace zuv
