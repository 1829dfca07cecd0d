// The records of a CSV file, read in chunks of a fixed size rather than all at once: each
// chunk handed to the reader ends where a record ends, found by a scan that knows quotes (a
// quoted value may hold a line end). A record longer than a chunk makes the chunk grow.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zuv/data/csv.h"

namespace zuv {

constexpr size_t kCsvChunkBytes = size_t{1} << 20;

class CsvFile {
 public:
  // A UTF-8 byte order mark at the start is skipped, as some editors write one.
  CsvFile(const std::string &path, size_t chunk_bytes = kCsvChunkBytes);
  ~CsvFile();
  CsvFile(const CsvFile &) = delete;
  CsvFile &operator=(const CsvFile &) = delete;

  bool is_open() const { return file_ != nullptr; }
  // As CsvReader::next; also false when the file fails to read (see read_failed).
  bool next(std::vector<std::string_view> &values);
  int64_t line() const { return reader_.line(); }
  bool read_failed() const { return failed_; }

 private:
  bool refill();
  size_t record_end(size_t from) const;

  std::FILE *file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_, used_ = 0, handed_ = 0;  // bytes in the buffer; of them, given to the reader
  bool first_ = true, at_end_ = false, failed_ = false;
  CsvReader reader_{std::string_view()};
};

}  // namespace zuv
