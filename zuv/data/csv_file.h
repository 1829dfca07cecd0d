// The bytes of a CSV file, read a window at a time rather than all at once: the caller takes
// the whole records at the front of the window and leaves the rest, which moves to the front
// when the window is filled again. A record longer than the window makes the window grow.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace zuv {

constexpr size_t kCsvChunkBytes = size_t{1} << 20;

class CsvFile {
 public:
  // A UTF-8 byte order mark at the start is skipped, as some editors write one.
  CsvFile(const std::string &path, size_t window_bytes);
  ~CsvFile();
  CsvFile(const CsvFile &) = delete;
  CsvFile &operator=(const CsvFile &) = delete;

  bool is_open() const { return file_ != nullptr; }
  // Reads on until the window is full or the file ends; false when the file fails to read.
  bool fill();
  std::string_view buffered() const { return std::string_view(buffer_.get() + taken_, used_ - taken_); }
  uint64_t buffered_offset() const { return offset_ + taken_; }  // of buffered() in the file
  bool at_end() const { return at_end_; }
  void consume(size_t bytes) { taken_ += bytes; }  // the first bytes of buffered() are done with
  void widen();                                    // doubles the window
  // The bytes of the file at `offset`; false when they cannot all be read.
  bool read_at(uint64_t offset, size_t bytes, std::string &out) const;

 private:
  std::FILE *file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_, used_ = 0, taken_ = 0;
  uint64_t offset_ = 0;  // of the buffer's first byte
  bool first_ = true, at_end_ = false;
};

}  // namespace zuv
