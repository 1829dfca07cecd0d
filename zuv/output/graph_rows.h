// The rows of a graph's data object, held column by column: a number as its 8 bytes, a text
// as the index of its value among the distinct texts of its column. A graph's texts are a few
// sample, stratum and treatment names repeated on every row, so a row of a cumulative
// distribution plot takes 56 bytes where cells of their own would take several hundred.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zuv/output/cells.h"

namespace zuv {

struct OutputColumn;
using Row = std::vector<Cell>;

// One row of a graph's data object as a reader sees it: a number cell's raw double (a missing
// value as it was sent; a text column gives the standard missing value) and a text cell without
// its right blanks (a number column gives an empty text).
class GraphRowView {
 public:
  GraphRowView(const double *numbers, const std::string_view *texts, const uint64_t *versions)
      : numbers_(numbers), texts_(texts), versions_(versions) {}
  double number(size_t column) const { return numbers_[column]; }
  std::string_view text(size_t column) const { return texts_[column]; }
  // A count that grows whenever a text column's text differs from the row before's, so that a
  // reader of rows that mostly repeat their texts can tell a repeat without comparing them.
  uint64_t text_version(size_t column) const { return versions_[column]; }

 private:
  const double *numbers_;
  const std::string_view *texts_;
  const uint64_t *versions_;
};

// What reads a data object's rows as they come, in order, instead of from rows kept whole.
class GraphRowFeed {
 public:
  virtual ~GraphRowFeed() = default;
  virtual void add(const GraphRowView &row) = 0;
};

// What hands a graph's rows to a feed that reads them on a thread of its own: the packed rows
// are copied as they come, and the feed reads them in order while more come.
class GraphRowQueue {
 public:
  virtual ~GraphRowQueue() = default;
  // `count` packed rows (PackedRowLayout); false once memory ran out for the feed.
  virtual bool add(const unsigned char *rows, size_t count) = 0;
  // After the last row: waits until the feed has read every row; false when memory ran out for it.
  virtual bool drain() = 0;
};

// A graph's row packed: each column's bytes one after another in column order, as the bound
// storage holds them (8 raw bytes for a number, the column's length for a text). The
// many-rows message sends its rows so.
class PackedRowLayout {
 public:
  explicit PackedRowLayout(const std::vector<OutputColumn> &columns);
  size_t length() const { return length_; }
  size_t column_count() const { return at_.size(); }
  // The row as the bound storage holds it now (storage[c] for column c), into length() bytes at `to`.
  void pack(const std::vector<const void *> &storage, unsigned char *to) const;

  struct Field {
    size_t column, at, length;
  };
  // The number columns and the text columns, each with where its bytes are.
  const std::vector<Field> &numbers() const { return numbers_; }
  const std::vector<Field> &texts() const { return texts_; }

 private:
  std::vector<size_t> at_, text_length_;
  std::vector<Field> numbers_, texts_;
  size_t length_ = 0;
};

class GraphRows;

// The cells of one row at a time, read once from where the row is, for a feed.
class GraphRowCells {
 public:
  explicit GraphRowCells(const std::vector<OutputColumn> &columns);
  const PackedRowLayout &layout() const { return layout_; }
  // A packed row. A text's view is into a copy of its bytes, made when they differ from the
  // row before's.
  GraphRowView packed(const unsigned char *row);
  GraphRowView stored(const GraphRows &rows, size_t row);

 private:
  PackedRowLayout layout_;
  std::vector<double> numbers_;
  std::vector<std::string_view> texts_;
  std::vector<uint64_t> versions_;
  // Of each text column, the row before's: its bytes, or its text's index among the stored texts.
  std::vector<std::string> last_bytes_;
  std::vector<uint32_t> last_index_;
};

class GraphRows {
 public:
  GraphRows() = default;
  explicit GraphRows(const std::vector<OutputColumn> &columns);

  size_t size() const { return rows_; }
  size_t column_count() const { return columns_.size(); }
  bool is_text(size_t column) const { return columns_[column].text; }

  // A number cell's raw double (a missing value as it was sent); a text column gives the
  // standard missing value.
  double number(size_t row, size_t column) const {
    const Column &c = columns_[column];
    return c.text ? standard_missing() : c.numbers.at(row);
  }
  // A text cell without its right blanks; a number column gives an empty text.
  std::string_view text(size_t row, size_t column) const {
    const Column &c = columns_[column];
    return c.text ? std::string_view(c.values[c.ids.at(row)]) : std::string_view();
  }
  Cell cell(size_t row, size_t column) const;
  // A text column's distinct texts, and which of them a row holds.
  const std::vector<std::string> &texts(size_t column) const { return columns_[column].values; }
  uint32_t text_index(size_t row, size_t column) const { return columns_[column].ids.at(row); }

  // A packed row (PackedRowLayout).
  void add_packed(const unsigned char *row);
  // A row of cells, a number for each number column and a text for each text column.
  void push_back(const Row &row);
  void set(size_t row, size_t column, const Cell &value);
  void clear();

 private:
  // Values in blocks of a fixed size: growing never moves what is there, and blocks freed by
  // one graph serve the next.
  template <typename T>
  class Blocks {
   public:
    static constexpr size_t kShift = 15;
    T &at(size_t i) { return blocks_[i >> kShift][i & kMask]; }
    const T &at(size_t i) const { return blocks_[i >> kShift][i & kMask]; }
    // Value `size` of the column. A row that ran out of memory part way is sent again at the
    // same size: its block is made only once, and none is lost when the list cannot grow.
    void push_back(T value, size_t size) {
      if ((size >> kShift) >= blocks_.size()) {
        std::unique_ptr<T[]> block(new T[kMask + 1]);
        blocks_.push_back(std::move(block));
      }
      blocks_[size >> kShift][size & kMask] = value;
    }

   private:
    static constexpr size_t kMask = (size_t{1} << kShift) - 1;
    std::vector<std::unique_ptr<T[]>> blocks_;
  };

  struct Column {
    bool text = false;
    size_t length = 8;  // of a bound text
    Blocks<double> numbers;
    Blocks<uint32_t> ids;                             // texts: the index of each row's value
    std::vector<std::string> values;                  // the distinct texts, in order of first use
    std::unordered_map<std::string, uint32_t> index;  // and where each is
    uint32_t last = 0;                                // the text of the row added last
    std::string last_bound;                           // and its bytes as they were packed
  };
  uint32_t intern(Column &c, std::string_view text) const;

  std::vector<Column> columns_;
  size_t rows_ = 0;
};

}  // namespace zuv
