// A data set in memory: its variables with the live descriptors the module reads, its
// observations as fixed-length rows, and the reading state of one step (BY groups, the
// current observation, the status word).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/data.h"
#include "zuv/data/format.h"
#include "zuv/data/row_store.h"

namespace zuv {

struct Variable {
  qvvardesc desc{};  // what qvvarinfo hands out; desc.host points back here
  std::string name;
  std::string label;
  bool numeric = true;
  int32_t length = 8;    // storage length: 8 for numbers
  int32_t position = 0;  // of the value in a row
  bool has_format = false;
  FormatSpec format;  // the variable's format, or its default when it has none

  // Fills the descriptor from the fields above.
  void describe(int32_t number);
  // The format with which the variable's values show, and its width.
  int32_t format_width() const { return format.default_width(length); }
};

// What reading a data set's file made of its columns, for the notes of the step that opens it.
struct ReadingRemarks {
  struct Renamed {
    std::string header, name;  // the header's name, and the variable's name made of it
  };
  struct FirstText {
    std::string variable, value;  // a character variable that holds numbers too, and the first value that is none
    int64_t line;
  };
  std::string file;  // the CSV file read
  std::vector<Renamed> renamed;
  std::vector<FirstText> character;
};

struct ByKey {
  int32_t number;  // variable number, from 1
  bool descending;
};

class Dataset {
 public:
  Dataset(std::string library, std::string member, std::string folder, bool output);

  const std::string &library() const { return library_; }
  const std::string &member() const { return member_; }
  const std::string &folder() const { return folder_; }
  std::string display_name() const { return library_ + "." + member_; }
  bool is_output() const { return output_; }
  std::string label;
  ReadingRemarks remarks;

  // Variables, numbered from 1.
  int32_t variable_count() const { return static_cast<int32_t>(variables_.size()); }
  Variable *variable(int32_t number) const;             // null outside 1 .. count
  int32_t find(std::string_view name) const;            // 0 when there is none; letter case does not count
  Variable &add_variable(std::unique_ptr<Variable> v);  // lays it out at the end of a row

  // Observations.
  // Rows are a whole number of doubles long, so every row starts aligned for its numbers.
  int32_t row_length() const { return row_length_; }
  int64_t observations() const { return observations_; }
  const uint8_t *row(int64_t index) const {
    return reinterpret_cast<const uint8_t *>(rows_.data()) + index * row_length_;
  }
  void set_rows(RowStore rows, int64_t count);
  int64_t written = 0;  // observations written to an output data set

  // BY groups: none attached means the whole data set is one group.
  void attach_by(std::vector<ByKey> keys, bool notsorted);
  const std::vector<ByKey> &by_keys() const { return by_; }
  // Moves to the next BY group: true when there is one. Ends the step with an error when
  // the data are not in the order of the BY variables.
  bool next_group();
  void rewind_group();  // before the first observation of the group
  // The first observation of the current BY group; null before the first group and after
  // the last.
  const uint8_t *group_row() const { return started_ && group_begin_ < group_end_ ? row(group_begin_) : nullptr; }
  const uint8_t *read_next();  // the next observation of the group, or null
  const uint8_t *current() const { return current_ < 0 ? nullptr : row(current_); }
  int64_t reads = 0;  // observations read through request blocks

  int32_t status_word = 1;  // 1: in order; a failure word after a fault

 private:
  int compare_by(int64_t a, int64_t b, const ByKey **differs) const;
  // Ends the step with the sort error at the first observation out of the BY variables' order.
  void check_by_order() const;

  std::string library_, member_, folder_;
  bool output_;
  std::vector<std::unique_ptr<Variable>> variables_;
  std::unordered_map<std::string, int32_t> numbers_;  // by upper-case name
  int32_t row_length_ = 0;
  RowStore rows_;
  int64_t observations_ = 0;

  std::vector<ByKey> by_;
  bool notsorted_ = false;
  bool started_ = false;
  int64_t group_begin_ = 0, group_end_ = 0;
  int64_t next_ = 0, current_ = -1;
};

}  // namespace zuv
