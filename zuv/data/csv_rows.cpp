#include "zuv/data/csv_rows.h"

#include <algorithm>
#include <cstring>

namespace zuv {
namespace {

struct Slot {
  bool numeric;
  size_t position, length, room;
};

std::vector<Slot> slots_of(const Dataset &ds) {
  std::vector<Slot> slots;
  for (int32_t j = 1; j <= ds.variable_count(); ++j) {
    const Variable &v = *ds.variable(j);
    const size_t length = static_cast<size_t>(v.length);
    slots.push_back({v.numeric, static_cast<size_t>(v.position), length, v.numeric ? 8 : (length + 7) / 8 * 8});
  }
  return slots;
}

// Row r of part p from its cells; `from` may be the row itself, when the slots lie over the
// cells, and holds the text values' bytes only where they are to be written.
void write_row(char *row, const double *from, const std::vector<Slot> &slots, const CsvPart &p, size_t r) {
  for (size_t j = 0; j < slots.size(); ++j) {
    const Slot &s = slots[j];
    if (s.numeric) {
      if (reinterpret_cast<const char *>(from + j) != row + s.position) std::memcpy(row + s.position, from + j, 8);
      continue;
    }
    const std::string_view value = p.columns[j].values.value(r);
    std::memset(row + s.position, ' ', s.length);
    if (!value.empty()) std::memcpy(row + s.position, value.data(), value.size());
    std::memset(row + s.position + s.length, 0, s.room - s.length);  // as in a fresh table
  }
}

// The part that holds row i.
size_t part_of(const std::vector<CsvPart> &parts, size_t i) {
  auto after = std::upper_bound(parts.begin(), parts.end(), static_cast<int64_t>(i),
                                [](int64_t row, const CsvPart &p) { return row < p.first_row; });
  return static_cast<size_t>(after - parts.begin()) - 1;
}

// Rows of `stride` doubles written over cells of `width` < stride a row. Row i goes to
// i * stride >= i * width, so while the rows [0, m) are still to be written, those from
// m * width / stride on go past every cell still needed: they are written side by side, and
// the rest likewise, until few are left, which go one by one from the last.
void spread_rows(RowStore &cells, size_t n, size_t width, size_t stride, const std::vector<Slot> &slots,
                 const std::vector<CsvPart> &parts, WorkCrew &crew) {
  constexpr size_t kOneByOne = 256;
  const size_t chunks_most = static_cast<size_t>(crew.threads()) * 4;
  size_t m = n;
  while (m > 0) {
    const size_t lo = (m * width + stride - 1) / stride;
    if (m - lo < kOneByOne) break;
    const size_t chunks = std::min(m - lo, chunks_most);
    crew.run(chunks, [&, lo, m](size_t c) {
      size_t i = lo + (m - lo) * c / chunks;
      const size_t end = lo + (m - lo) * (c + 1) / chunks;
      for (size_t k = part_of(parts, i); i < end; ++i) {
        while (i >= static_cast<size_t>(parts[k].first_row + parts[k].rows)) ++k;
        write_row(reinterpret_cast<char *>(cells.data() + i * stride), cells.data() + i * width, slots, parts[k],
                  i - static_cast<size_t>(parts[k].first_row));
      }
    });
    m = lo;
  }
  // The last rows may cover their own cells, which are copied first.
  std::vector<double> own(width);
  for (size_t i = m, k = m > 0 ? part_of(parts, m - 1) : 0; i-- > 0;) {
    while (static_cast<int64_t>(i) < parts[k].first_row) --k;
    std::memcpy(own.data(), cells.data() + i * width, width * sizeof(double));
    write_row(reinterpret_cast<char *>(cells.data() + i * stride), own.data(), slots, parts[k],
              i - static_cast<size_t>(parts[k].first_row));
  }
}

}  // namespace

RowStore lay_out_rows(RowStore cells, int64_t rows, const std::vector<CsvPart> &parts, const Dataset &ds,
                      WorkCrew &crew) {
  const std::vector<Slot> slots = slots_of(ds);
  const size_t width = slots.size(), stride = static_cast<size_t>(ds.row_length()) / 8;
  bool any_text = false;
  for (const Slot &s : slots) any_text = any_text || !s.numeric;
  if (!any_text) return cells;  // the rows are the cells as they stand
  const size_t n = static_cast<size_t>(rows);
  if (stride == width) {
    crew.run(parts.size(), [&](size_t k) {
      const CsvPart &p = parts[k];
      for (size_t r = 0; r < static_cast<size_t>(p.rows); ++r) {
        double *row = cells.data() + (static_cast<size_t>(p.first_row) + r) * width;
        write_row(reinterpret_cast<char *>(row), row, slots, p, r);
      }
    });
    return cells;
  }
  if (n * stride <= cells.capacity()) {
    cells.resize(n * stride);
    spread_rows(cells, n, width, stride, slots, parts, crew);
    return cells;
  }
  RowStore table;
  table.reserve(n * stride);
  ask_for_huge_pages(table.data(), n * stride * sizeof(double));  // before the first touch
  table.resize(n * stride);
  crew.run(parts.size(), [&](size_t k) {
    const CsvPart &p = parts[k];
    for (size_t r = 0; r < static_cast<size_t>(p.rows); ++r) {
      const size_t i = static_cast<size_t>(p.first_row) + r;
      write_row(reinterpret_cast<char *>(table.data() + i * stride), cells.data() + i * width, slots, p, r);
    }
  });
  return table;
}

}  // namespace zuv
