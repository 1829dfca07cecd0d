/*
 * Turns a graph's rows, packed or as cells, into columns of doubles and text indexes, and hands
 * rows out again one at a time. PackedRowLayout fixes where each column's bytes lie; add_packed
 * walks the same order by itself, so the two must agree. Both ways of adding a row, and set, take
 * their texts through intern, which keeps one copy of each distinct text in a column.
 * GraphRowCells refills its own arrays, so a view it returned shows the new row once packed or
 * stored is called again.
 */
#include "zuv/output/graph_rows.h"

#include <cstdint>
#include <cstring>

#include "zuv/output/output_tree.h"

namespace zuv {
namespace {

// Without right blanks; a NUL counts as a blank, as unwritten fixed-width fields hold them.
std::string_view trimmed(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return text.substr(0, end);
}

// Whether two texts of n bytes are the same, eight bytes at a time: a graph's texts are short
// and mostly equal to the row before's, which a call to memcmp would spend more on.
bool same_bytes(const unsigned char *a, const char *b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i) {
    if (static_cast<char>(a[i]) != b[i]) return false;
  }
  return true;
}

}  // namespace

// Offsets run on without padding: a number, a text of 5 and a number start at 0, 8 and 13, 21
// bytes in all. A number can thus lie unaligned, hence the memcpy wherever one is read.
PackedRowLayout::PackedRowLayout(const std::vector<OutputColumn> &columns)
    : at_(columns.size()), text_length_(columns.size()) {
  for (size_t c = 0; c < columns.size(); ++c) {
    at_[c] = length_;
    text_length_[c] = columns[c].is_char ? static_cast<size_t>(columns[c].length) : 0;
    const size_t bytes = columns[c].is_char ? text_length_[c] : sizeof(double);
    (columns[c].is_char ? texts_ : numbers_).push_back({c, length_, bytes});
    length_ += bytes;
  }
}

void PackedRowLayout::pack(const std::vector<const void *> &storage, unsigned char *to) const {
  for (size_t c = 0; c < at_.size(); ++c) {
    if (text_length_[c] > 0) {
      std::memcpy(to + at_[c], storage[c], text_length_[c]);
    } else {
      std::memcpy(to + at_[c], storage[c], sizeof(double));
    }
  }
}

GraphRowCells::GraphRowCells(const std::vector<OutputColumn> &columns)
    : layout_(columns),
      numbers_(columns.size(), standard_missing()),
      texts_(columns.size()),
      versions_(columns.size(), 0),
      last_bytes_(columns.size()),
      last_index_(columns.size(), UINT32_MAX) {}

GraphRowView GraphRowCells::packed(const unsigned char *row) {
  for (const PackedRowLayout::Field &f : layout_.numbers())
    std::memcpy(&numbers_[f.column], row + f.at, sizeof(double));
  for (const PackedRowLayout::Field &f : layout_.texts()) {
    const unsigned char *at = row + f.at;
    std::string &last = last_bytes_[f.column];
    // Version 0 means the column has no text yet: last is still empty, and comparing f.length
    // bytes would run past its end.
    if (versions_[f.column] > 0 && same_bytes(at, last.data(), f.length)) continue;  // the view still holds
    last.assign(reinterpret_cast<const char *>(at), f.length);
    texts_[f.column] = trimmed(last);
    ++versions_[f.column];
  }
  return {numbers_.data(), texts_.data(), versions_.data()};
}

GraphRowView GraphRowCells::stored(const GraphRows &rows, size_t row) {
  for (size_t c = 0; c < layout_.column_count() && c < rows.column_count(); ++c) {
    if (rows.is_text(c)) {
      const uint32_t index = rows.text_index(row, c);
      // The index alone tells a repeat, so one GraphRowCells has to keep reading the same
      // GraphRows. The initial UINT32_MAX lets the first row through.
      if (index == last_index_[c]) continue;
      last_index_[c] = index;
      texts_[c] = rows.text(row, c);
      ++versions_[c];
    } else {
      numbers_[c] = rows.number(row, c);
    }
  }
  return {numbers_.data(), texts_.data(), versions_.data()};
}

GraphRows::GraphRows(const std::vector<OutputColumn> &columns) : columns_(columns.size()) {
  for (size_t c = 0; c < columns.size(); ++c) {
    columns_[c].text = columns[c].is_char;
    columns_[c].length = static_cast<size_t>(columns[c].length);
  }
}

// Numbers texts by first use: A, B, A gives 0, 1, 0. c.last moves with each call, also when set
// changes an older row.
uint32_t GraphRows::intern(Column &c, std::string_view text) const {
  // Rows mostly repeat the text of the row before.
  if (rows_ > 0 && c.values[c.last] == text) return c.last;
  std::string key(text);
  if (const auto it = c.index.find(key); it != c.index.end()) return c.last = it->second;
  // The text and its index entry come together or not at all: an entry without its text would
  // send a later row past the end of the texts.
  const auto id = static_cast<uint32_t>(c.values.size());
  c.values.push_back(key);
  try {
    c.index.emplace(std::move(key), id);
  } catch (...) {
    c.values.pop_back();
    throw;
  }
  return c.last = id;
}

Cell GraphRows::cell(size_t row, size_t column) const {
  if (columns_[column].text) return std::string(text(row, column));
  return number(row, column);
}

void GraphRows::add_packed(const unsigned char *row) {
  size_t at = 0;
  for (size_t c = 0; c < columns_.size(); ++c) {
    Column &col = columns_[c];
    if (col.text) {
      const std::string_view bytes(reinterpret_cast<const char *>(row + at), col.length);
      // Equal packed bytes reuse col.last without trimming or lookup. The first row has to reach
      // intern even if a length of 0 makes both sides empty.
      if (rows_ == 0 || bytes != col.last_bound) {
        col.last = intern(col, trimmed(bytes));
        col.last_bound.assign(bytes);
      }
      col.ids.push_back(col.last, rows_);
      at += col.length;
    } else {
      double value;
      std::memcpy(&value, row + at, sizeof value);
      col.numbers.push_back(value, rows_);
      at += sizeof value;
    }
  }
  // Counted only once each column has its value: a row that throws part way leaves rows_ as it
  // was, and the next one overwrites its cells.
  ++rows_;
}

void GraphRows::push_back(const Row &row) {
  for (size_t c = 0; c < columns_.size(); ++c) {
    Column &col = columns_[c];
    const Cell *value = c < row.size() ? &row[c] : nullptr;
    if (col.text) {
      const std::string *s = value != nullptr ? std::get_if<std::string>(value) : nullptr;
      col.ids.push_back(intern(col, trimmed(s != nullptr ? std::string_view(*s) : std::string_view())), rows_);
      // col.last no longer belongs to the bytes packed last. After a packed A and a pushed B,
      // another packed A would otherwise match last_bound and be stored as B.
      col.last_bound.clear();
    } else {
      const double *x = value != nullptr ? std::get_if<double>(value) : nullptr;
      col.numbers.push_back(x != nullptr ? *x : standard_missing(), rows_);
    }
  }
  ++rows_;
}

// The replaced text stays among the column's distinct texts even when no row holds it any more.
void GraphRows::set(size_t row, size_t column, const Cell &value) {
  Column &col = columns_[column];
  if (col.text) {
    const std::string *s = std::get_if<std::string>(&value);
    col.ids.at(row) = intern(col, trimmed(s != nullptr ? std::string_view(*s) : std::string_view()));
    col.last_bound.clear();
  } else {
    const double *x = std::get_if<double>(&value);
    col.numbers.at(row) = x != nullptr ? *x : standard_missing();
  }
}

void GraphRows::clear() {
  for (Column &c : columns_) {
    // Type and length are carried over, so that packed rows of the same layout can follow.
    Column empty;
    empty.text = c.text;
    empty.length = c.length;
    c = std::move(empty);
  }
  rows_ = 0;
}

}  // namespace zuv
