#include "zuv/data/csv_block_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "zuv/runtime/optional_thread.h"

namespace zuv {
namespace {

// A block holds up to this many rows, fewer when its rows or its lines' room would pass the
// bounds below: large enough that a handover costs nothing beside the rows, small enough
// that the two blocks stay in the caches' reach.
constexpr size_t kMostBlockRows = 8192;
constexpr size_t kMostBlockRowBytes = size_t{1} << 20;
constexpr size_t kMostBlockTextRoom = size_t{8} << 20;

size_t block_rows(size_t row_bytes, size_t line_room) {
  const size_t by_rows = kMostBlockRowBytes / std::max<size_t>(row_bytes, 1);
  const size_t by_text = kMostBlockTextRoom / line_room;
  return std::clamp<size_t>(std::min(by_rows, by_text), 1, kMostBlockRows);
}

}  // namespace

CsvBlockWriter::CsvBlockWriter(int fd, std::vector<CsvField> fields, size_t row_bytes, int threads)
    : fd_(fd),
      fields_(std::move(fields)),
      row_bytes_(row_bytes),
      line_room_(csv_line_room(fields_)),
      block_rows_(block_rows(row_bytes_, line_room_)),
      // No part without rows: a block of one wide row is one part, with one line's room.
      parts_(std::min(static_cast<size_t>(std::max(1, threads - 1)), block_rows_)),
      blocks_(threads > 1 ? 3 : 1) {
  allocate(blocks_[0]);
}

// Every buffer is had on the caller's thread: the threads never allocate. Lines are never
// cleared, so only the room they take becomes resident.
void CsvBlockWriter::allocate(Block &b) {
  const size_t part_rows = (block_rows_ + parts_ - 1) / parts_;
  b.rows.reset(new uint8_t[block_rows_ * row_bytes_ + 1]);
  b.texts.resize(parts_);
  for (auto &t : b.texts) t.reset(new char[part_rows * line_room_]);
  b.lengths.assign(parts_, 0);
}

void CsvBlockWriter::start_threads() {
  threads_started_ = true;
  if (blocks_.size() < 2) return;
  for (size_t b = 1; b < blocks_.size(); ++b) allocate(blocks_[b]);
  if (parts_ > 1) crew_ = std::make_unique<WorkCrew>(static_cast<int>(parts_));  // the formatter and helpers
  // Without threads of its own (none to be had) the writer works on the caller's; without the
  // writing thread, the formatting thread writes too. The writing thread starts first, so the
  // formatting one knows from its start which it has.
  formatter_writes_ = !start_optional_thread(writer_, [this] { write_in_background(); });
  start_optional_thread(formatter_, [this] { format_in_background(); });
}

CsvBlockWriter::~CsvBlockWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (formatter_.joinable()) formatter_.join();
  if (writer_.joinable()) writer_.join();
}

int CsvBlockWriter::add(const uint8_t *row) {
  Block &b = blocks_[filling_];
  std::memcpy(b.rows.get() + b.count * row_bytes_, row, row_bytes_);
  return ++b.count == block_rows_ ? hand_over() : 0;
}

int CsvBlockWriter::finish() {
  // Rows that never filled a block are written here, with no thread started for them.
  if (!threads_started_) {
    if (blocks_[0].count > 0) format_and_write(blocks_[0]);
    return error_;
  }
  if (blocks_[filling_].count > 0) hand_over();
  if (!formatter_.joinable()) return error_;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return written_ == handed_; });
  return error_;
}

int CsvBlockWriter::hand_over() {
  if (!threads_started_) start_threads();
  if (!formatter_.joinable()) {
    format_and_write(blocks_[0]);
    return error_;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  ++handed_;
  changed_.notify_all();
  filling_ = handed_ % blocks_.size();
  // The next block to fill is free once it has been written.
  changed_.wait(lock, [this] { return handed_ - written_ < blocks_.size(); });
  return error_;
}

void CsvBlockWriter::format_in_background() {
  const bool writes_too = formatter_writes_;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || formatted_ < handed_; });
    if (stopping_) return;
    Block &b = blocks_[formatted_ % blocks_.size()];
    lock.unlock();
    format(b);
    if (writes_too) write(b);
    lock.lock();
    ++formatted_;
    if (writes_too) ++written_;
    changed_.notify_all();
  }
}

void CsvBlockWriter::write_in_background() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || written_ < formatted_; });
    if (stopping_) return;
    Block &b = blocks_[written_ % blocks_.size()];
    lock.unlock();
    write(b);
    lock.lock();
    ++written_;
    changed_.notify_all();
  }
}

void CsvBlockWriter::format_and_write(Block &block) {
  format(block);
  write(block);
}

void CsvBlockWriter::format(Block &block) {
  const size_t part_rows = (block.count + parts_ - 1) / parts_;
  const auto format_part = [&](size_t part) {
    const size_t first = std::min(block.count, part * part_rows), last = std::min(block.count, first + part_rows);
    char *const text = block.texts[part].get();
    char *end = text;
    for (size_t r = first; r < last; ++r) end = write_csv_line(fields_, block.rows.get() + r * row_bytes_, end);
    block.lengths[part] = static_cast<size_t>(end - text);
  };
  if (crew_ != nullptr) {
    crew_->run(parts_, format_part);
  } else {
    for (size_t p = 0; p < parts_; ++p) format_part(p);
  }
}

void CsvBlockWriter::write(Block &block) {
  for (size_t p = 0; p < parts_; ++p) write_text(block.texts[p].get(), block.lengths[p]);
  block.count = 0;
}

void CsvBlockWriter::write_text(const char *text, size_t length) {
  if (error() != 0) return;
  while (length > 0) {
    const ssize_t n = ::write(fd_, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int refused = n < 0 ? errno : EIO;
      std::lock_guard<std::mutex> lock(mutex_);
      error_ = refused;
      return;
    }
    text += n;
    length -= static_cast<size_t>(n);
  }
}

int CsvBlockWriter::error() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace zuv
