// Comma-separated values after RFC 4180: records end with LF or CRLF; a value may be quoted
// with double quotes, inside which commas, line ends and doubled quotes ("") stand for
// themselves. Empty lines are skipped.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// The extension of the files data sets are read from and written to as CSV.
inline constexpr const char *kCsvExtension = ".csv";

struct CsvError : std::runtime_error {
  CsvError(int64_t line, const std::string &what) : std::runtime_error(what), line(line) {}
  int64_t line;
};

class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  // The values of the next record; false at the end. The views stay valid until the next
  // call. Throws CsvError for malformed quoting.
  bool next(std::vector<std::string_view> &values);
  // Skips empty lines and tells what comes next. A record without a quote, the usual case,
  // is passed and given whole, its line end and a CR before it dropped, for the caller to
  // split at its commas; a record with one is left for next.
  enum class Ahead { end, plain, quoted };
  Ahead next_plain(std::string_view &line);
  int64_t line() const { return record_line_; }  // where the last record began
  int64_t next_line() const { return line_; }    // the line the reader stands on
  size_t position() const { return pos_; }       // in the text, just past the last record
  // Goes on with the records of the text that follows; line numbers carry on. The text must
  // begin where a record begins.
  void feed(std::string_view text) {
    text_ = text;
    pos_ = 0;
  }

 private:
  bool split_plain_line(std::vector<std::string_view> &values);
  void skip_empty_lines();

  struct Span {
    size_t begin, length;
    bool unescaped;  // in scratch_ rather than in the text
  };
  std::string_view text_;
  size_t pos_ = 0;
  int64_t line_ = 1;
  int64_t record_line_ = 0;
  std::string scratch_;
  std::vector<Span> spans_;
};

// One value as a CSV field: quoted when it holds a comma, a quote, a line end or nothing.
void append_csv_value(std::string &out, std::string_view value);
// The same field written at out, which has room for 2 + 2 * value.size() characters; its end.
char *write_csv_value(char *out, std::string_view value);

}  // namespace zuv
