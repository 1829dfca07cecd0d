#include "zuv/data/csv_part.h"

#include <algorithm>

#include "zuv/data/csv.h"
#include "zuv/data/number_text.h"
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

void read_records(std::string_view text, const CsvSchema &schema, RowStore &cells, PartRead &out) {
  const size_t width = schema.width();
  auto fail = [&](int64_t line, std::string problem) {
    out.failed = true;
    out.failed_line = line;
    out.problem = std::move(problem);
  };
  const double dot = missing_value(qvmiss_dot);
  CsvReader reader(text);
  std::vector<std::string_view> values;
  try {
    while (reader.next(values)) {
      if (values.size() != width) {
        return fail(reader.line(), "the row has " + std::to_string(values.size()) + " values, but the header names " +
                                       std::to_string(width) + " variables");
      }
      for (size_t j = 0; j < width; ++j) {
        PartColumn &c = out.columns[j];
        const std::string_view value = trim_right(values[j]);
        c.longest = std::max(c.longest, value.size());
        double v = 0;
        if (!c.text) {
          const std::string_view t = trim_left(value);
          if (t.empty()) {
            v = dot;
          } else if (auto number = parse_numeric(t)) {
            v = *number;
            c.had_number = true;
          } else if (schema.declared_numeric[j]) {
            return fail(reader.line(), quoted_text(t) + " is not a number, and " + schema.json_name + " makes " +
                                           schema.names[j] + " numeric");
          } else {
            // The column turns to text: the values of the records before come from the
            // part's text again, when any of them was a number.
            c.text = true;
            if (!c.had_number) c.values.ends.assign(static_cast<size_t>(out.rows), 0);
            else collect_text(text, width, {j}, out.rows, {&c.values});
          }
        }
        if (c.text) c.values.add(value);
        cells.push_back(v);
      }
      ++out.rows;
    }
  } catch (const CsvError &e) {
    return fail(e.line, e.what());
  }
  out.lines = reader.next_line() - 1;
}

}  // namespace

void read_part(std::string_view text, const CsvSchema &schema, const std::vector<char> &text_known, RowStore &cells,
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
