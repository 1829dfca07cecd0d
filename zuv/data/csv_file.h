// The bytes of a CSV file, read a window at a time rather than all at once: the caller takes
// the whole records at the front of the window and leaves the rest, which moves to the front
// when the window is filled again. A record longer than the window makes the window grow.
// The next window may be read on a thread of its own while the caller reads this one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zuv {

constexpr size_t kCsvChunkBytes = size_t{1} << 20;

class CsvFile {
 public:
  // A UTF-8 byte order mark at the start is skipped, as some editors write one.
  CsvFile(const std::string &path, size_t window_bytes);
  ~CsvFile();  // waits for a read ahead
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
  // Starts reading the next window in the background: what is not consumed yet goes first.
  // The bytes of buffered() stay as they are until the next fill, which waits for it.
  void read_ahead();
  // The bytes of the file at `offset`; false when they cannot all be read.
  bool read_at(uint64_t offset, size_t bytes, std::string &out) const;

 private:
  std::FILE *file_ = nullptr;
  std::unique_ptr<char[]> buffer_, next_;  // the window, and the one read ahead
  size_t next_capacity_ = 0;
  // The thread that reads ahead, started at the first read ahead and kept for the next.
  std::thread ahead_;
  std::mutex ahead_mutex_;
  std::condition_variable ahead_changed_;
  bool ahead_wanted_ = false, ahead_pending_ = false, closing_ = false, ahead_failed_ = false;
  void read_ahead_when_asked();
  size_t capacity_, used_ = 0, taken_ = 0;
  uint64_t offset_ = 0;  // of the buffer's first byte
  bool first_ = true, at_end_ = false;
  // The next window while it is read ahead: its bytes, and whether the file ends in it.
  size_t next_used_ = 0;
  uint64_t next_offset_ = 0;
  bool next_at_end_ = false;
};

}  // namespace zuv
