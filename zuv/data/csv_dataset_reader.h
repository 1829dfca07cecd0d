// Data sets stored as CSV files: a header row of variable names, then a record a row. A column
// is numeric when every value that is not empty is a number or a missing value (".", "._",
// ".A" to ".Z"); an empty value of a numeric column is ".". Character values keep their
// leading blanks; trailing blanks carry no meaning, and the longest value sets the length.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zuv/data/csv.h"
#include "zuv/data/csv_file.h"
#include "zuv/data/csv_records.h"
#include "zuv/data/dataset_reader.h"
#include "zuv/data/row_store.h"
#include "zuv/data/work_crew.h"

namespace zuv {

// Reads the file in parts of chunk_bytes, as many side by side as there are threads (no more
// than the file has parts); what it reads and every refusal do not depend on either.
class CsvDatasetReader final : public DatasetReader {
 public:
  CsvDatasetReader(size_t chunk_bytes, int threads);

  bool open(const std::string &path) override;
  bool read_names(std::vector<std::string> &names, int64_t &line, std::string *why) override;
  void explain_empty_name(size_t column) override;
  bool read_rows(const ColumnSchema &schema, std::vector<char> &text, std::string *why) override;
  int64_t rows() const override { return records_->rows(); }
  const std::vector<size_t> &longest() const override { return records_->longest(); }
  std::vector<ReadingRemarks::FirstText> text_columns_with_numbers(const std::vector<std::string> &names) override;
  RowStore lay_out_rows(const Dataset &ds) override;

 private:
  bool refused(std::string *why) const;

  std::string path_;
  size_t chunk_bytes_;
  int most_threads_, threads_ = 1;
  uint64_t file_bytes_ = 0;
  std::optional<CsvFile> file_;
  std::optional<WorkCrew> crew_;
  std::optional<CsvRecords> records_;
  RowStore cells_;
};

std::unique_ptr<DatasetReader> make_csv_reader(int threads);

}  // namespace zuv
