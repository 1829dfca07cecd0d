// A reader of one file format of data sets. What every format shares is read_dataset's
// (dataset_file.h): the library's lock, the JSON description beside the file, the names made
// valid, the variables' types, lengths and formats and the checks of size. A reader gives
// what only its format knows: the columns' names, the cells of the rows and what their values
// are, and the rows laid out. A format is one reader and its line in dataset_formats.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zuv/data/column_schema.h"
#include "zuv/data/dataset.h"
#include "zuv/data/row_store.h"

namespace zuv {

class DatasetReader {
 public:
  virtual ~DatasetReader() = default;

  // Opens the file at path; false when it cannot be read. Called under the library's lock,
  // and again when a writer came meanwhile.
  virtual bool open(const std::string &path) = 0;
  // The names of the columns as the file gives them, and the line they are on. False, with
  // the reason naming the file in *why, when there are none.
  virtual bool read_names(std::vector<std::string> &names, int64_t &line, std::string *why) = 0;
  // Says what may explain that column `column` has no name, before the file is refused for it.
  virtual void explain_empty_name(size_t /*column*/) {}
  // The rows. text[j] comes set for the columns the description makes character, and is set
  // for each other column whose values are not all numbers. False, with the reason naming the
  // file (and the line) in *why, when a row cannot be read.
  virtual bool read_rows(const ColumnSchema &schema, std::vector<char> &text, std::string *why) = 0;
  // What the rows held, once read_rows has read them.
  virtual int64_t rows() const = 0;
  // The bytes of each column's longest value.
  virtual const std::vector<size_t> &longest() const = 0;
  // Each column read as text that holds a number too, with its first value that is none: a
  // sign that its text values stand for something else (as R's NA for a missing number).
  virtual std::vector<ReadingRemarks::FirstText> text_columns_with_numbers(const std::vector<std::string> &names) = 0;
  // The rows of ds, whose variables are the columns in order; the cells read go into them.
  virtual RowStore lay_out_rows(const Dataset &ds) = 0;
};

// A format of data sets: the extension of its files and a reader of them on up to `threads`
// threads.
struct DatasetFormat {
  const char *extension;
  std::unique_ptr<DatasetReader> (*make_reader)(int threads);
};

// Every format a member of a library may be stored in, in the order its files are looked for.
const std::vector<DatasetFormat> &dataset_formats();

}  // namespace zuv
