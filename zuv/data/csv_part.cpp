#include "zuv/data/csv_part.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "zuv/data/csv.h"
#include "zuv/data/number_text.h"
#include "zuv/data/quick_decimal.h"
#include "zuv/runtime/clip.h"

namespace zuv {
namespace {

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

}  // namespace

bool collect_text(std::string_view text, size_t width, const std::vector<size_t> &columns, int64_t rows,
                  const std::vector<TextPiece *> &pieces) {
  CsvReader reader(text);
  std::vector<std::string_view> values;
  try {
    for (int64_t i = 0; i < rows; ++i) {
      if (!reader.next(values) || values.size() != width) return false;
      for (size_t k = 0; k < columns.size(); ++k) pieces[k]->add(trim_right(values[columns[k]]));
    }
  } catch (const CsvError &) {
    return false;
  }
  return true;
}

namespace {

bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '-'; }

class RecordReader {
 public:
  RecordReader(std::string_view text, const ColumnSchema &schema, RowStore &cells, PartRead &out)
      : text_(text), schema_(schema), width_(schema.width()), cells_(cells), out_(out), reader_(text) {}

  void read_all() {
    try {
      for (;;) {
        std::string_view line;
        const CsvReader::Ahead ahead = reader_.next_plain(line);
        if (ahead == CsvReader::Ahead::end) break;
        if (ahead == CsvReader::Ahead::plain ? !take_line(line) : !take_record()) return;
        ++out_.rows;
      }
    } catch (const CsvError &e) {
      fail(e.line, e.what());
      return;
    }
    out_.lines = reader_.next_line() - 1;
  }

 private:
  bool fail(int64_t line, std::string problem) {
    out_.failed = true;
    out_.failed_line = line;
    out_.problem = std::move(problem);
    return false;
  }

  bool fail_width(size_t values) {
    return fail(reader_.line(), "the row has " + std::to_string(values) + " values, but the header names " +
                                    std::to_string(width_) + " variables");
  }

  // A record with quotes, split by the reader.
  bool take_record() {
    reader_.next(values_);
    if (values_.size() != width_) return fail_width(values_.size());
    for (size_t j = 0; j < width_; ++j) {
      if (!take_value(j, values_[j])) return false;
    }
    return true;
  }

  // A line without quotes, split here: a value that starts like a number is read where it
  // stands, and when the number ends where the value ends, the value is that number.
  bool take_line(std::string_view line) {
    const char *p = line.data(), *end = p + line.size();
    for (size_t j = 0;; ++j) {
      if (j == width_) return fail_width(width_ + 1 + static_cast<size_t>(std::count(p, end, ',')));
      const char *stop = nullptr;
      PartColumn &c = out_.columns[j];
      if (!c.text && p < end && starts_number(*p)) {
        double v = 0;
        const char *number_end = quick_decimal(p, end, v);
        if (number_end == nullptr) {
          const auto r = std::from_chars(p, end, v);
          number_end = r.ec == std::errc() && std::isfinite(v) ? r.ptr : nullptr;
        }
        if (number_end != nullptr && (number_end == end || *number_end == ',')) {
          c.longest = std::max(c.longest, static_cast<size_t>(number_end - p));
          c.had_number = true;
          cells_.push_back(v);
          stop = number_end;
        }
      }
      if (stop == nullptr) {
        const void *comma = std::memchr(p, ',', static_cast<size_t>(end - p));
        stop = comma == nullptr ? end : static_cast<const char *>(comma);
        if (!take_value(j, std::string_view(p, static_cast<size_t>(stop - p)))) {
          // A row of the wrong width is refused for that before any of its values.
          const size_t values = 1 + static_cast<size_t>(std::count(line.begin(), line.end(), ','));
          return values != width_ ? fail_width(values) : false;
        }
      }
      if (stop == end) return j + 1 == width_ || fail_width(j + 1);
      p = stop + 1;
    }
  }

  bool take_value(size_t j, std::string_view raw) {
    PartColumn &c = out_.columns[j];
    const std::string_view value = trim_right(raw);
    c.longest = std::max(c.longest, value.size());
    double v = 0;
    if (!c.text) {
      const std::string_view t = trim_left(value);
      if (t.empty()) {
        v = missing_value(qvmiss_dot);
      } else if (auto number = parse_numeric(t)) {
        v = *number;
        c.had_number = true;
      } else if (schema_.declared_numeric[j]) {
        return fail(reader_.line(), quoted_text(t) + " is not a number, and " + schema_.json_name + " makes " +
                                        schema_.names[j] + " numeric");
      } else {
        // The column turns to text: the values of the records before come from the part's
        // text again, when any of them was a number.
        c.text = true;
        c.turned_by = t;
        c.turned_line = reader_.line();
        if (!c.had_number)
          c.values.ends.assign(static_cast<size_t>(out_.rows), 0);
        else
          collect_text(text_, width_, {j}, out_.rows, {&c.values});
      }
    }
    if (c.text) c.values.add(value);
    cells_.push_back(v);
    return true;
  }

  std::string_view text_;
  const ColumnSchema &schema_;
  size_t width_;
  RowStore &cells_;
  PartRead &out_;
  CsvReader reader_;
  std::vector<std::string_view> values_;
};

void read_records(std::string_view text, const ColumnSchema &schema, RowStore &cells, PartRead &out) {
  RecordReader(text, schema, cells, out).read_all();
}

}  // namespace

void read_part(std::string_view text, const ColumnSchema &schema, const std::vector<char> &text_known, RowStore &cells,
               PartRead &out) {
  // Read into objects of this thread's own, as the callers' sit side by side in memory and
  // a write to one would hold up the threads of the others.
  PartRead read;
  read.columns.resize(schema.width());
  for (size_t j = 0; j < schema.width(); ++j) read.columns[j].text = text_known[j] != 0;
  RowStore own = std::move(cells);
  read_records(text, schema, own, read);
  cells = std::move(own);
  out = std::move(read);
}

}  // namespace zuv
