/*
 * Keeps a sliding window over a file: the first taken_ of the used_ bytes in buffer_ are done
 * with, and offset_ places the buffer in the file. fill() either tops the window up in place or,
 * after read_ahead(), swaps in the one read meanwhile. Consume before calling read_ahead(), which
 * copies whatever is left at that moment.
 */
#include "zuv/data/csv_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "zuv/runtime/optional_thread.h"

namespace zuv {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Reads on into buffer[used, capacity) until it is full or the file ends; false when the
// file fails to read.
bool read_on(std::FILE *file, char *buffer, size_t capacity, size_t &used, bool &at_end) {
  // A short count without an error marks the end; a file that ends exactly at capacity shows it
  // only on the next call, which gets 0 bytes.
  while (!at_end && used < capacity) {
    const size_t wanted = capacity - used;
    const size_t got = std::fread(buffer + used, 1, wanted, file);
    used += got;
    if (std::ferror(file)) return false;
    if (got < wanted) at_end = true;
  }
  return true;
}

}  // namespace

// The window has at least three bytes, so that the first fill can hold a whole byte order mark and
// doubling makes it grow.
CsvFile::CsvFile(const std::string &path, size_t window_bytes)
    : capacity_(std::max<size_t>(window_bytes, kByteOrderMark.size())) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ != nullptr) buffer_.reset(new char[capacity_]);  // not cleared: it is read into next
}

CsvFile::~CsvFile() {
  if (ahead_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(ahead_mutex_);
      closing_ = true;
    }
    // The thread must be joined before the file is closed, as it may still be reading from it.
    ahead_changed_.notify_all();
    ahead_.join();
  }
  if (file_ != nullptr) std::fclose(file_);
}

// With 6 bytes used and 2 taken, 4 move to the front and offset_ grows by 2, so buffered_offset()
// stays the same.
void CsvFile::widen() {
  auto grown = std::make_unique<char[]>(capacity_ * 2);
  std::memcpy(grown.get(), buffer_.get() + taken_, used_ - taken_);
  buffer_ = std::move(grown);
  capacity_ *= 2;
  offset_ += taken_;
  used_ -= taken_;
  taken_ = 0;
}

bool CsvFile::fill() {
  if (file_ == nullptr) return false;
  // Only the caller's thread uses ahead_pending_; ahead_wanted_ is shared, and turns false once
  // the window is read.
  if (ahead_pending_) {
    std::unique_lock<std::mutex> lock(ahead_mutex_);
    ahead_changed_.wait(lock, [&] { return !ahead_wanted_; });
    ahead_pending_ = false;
    std::swap(buffer_, next_);
    std::swap(capacity_, next_capacity_);
    used_ = next_used_;
    offset_ = next_offset_;
    at_end_ = next_at_end_;
    taken_ = 0;
    return !ahead_failed_;
  }
  // What the caller had not taken moves to the front.
  used_ -= taken_;
  std::memmove(buffer_.get(), buffer_.get() + taken_, used_);
  offset_ += taken_;
  taken_ = 0;
  if (!first_) return read_on(file_, buffer_.get(), capacity_, used_, at_end_);
  first_ = false;
  if (!read_on(file_, buffer_.get(), capacity_, used_, at_end_)) return false;
  if (std::string_view(buffer_.get(), used_).substr(0, 3) != kByteOrderMark) return true;
  used_ -= 3;
  std::memmove(buffer_.get(), buffer_.get() + 3, used_);
  // Offsets keep counting from the file's start, mark included, as read_at() needs.
  offset_ = 3;
  return read_on(file_, buffer_.get(), capacity_, used_, at_end_);
}

void CsvFile::read_ahead_when_asked() {
  std::unique_lock<std::mutex> lock(ahead_mutex_);
  for (;;) {
    ahead_changed_.wait(lock, [&] { return closing_ || ahead_wanted_; });
    if (closing_) return;
    // While asked, the thread has the file and the next window to itself.
    lock.unlock();
    const bool read = read_on(file_, next_.get(), next_capacity_, next_used_, next_at_end_);
    lock.lock();
    ahead_failed_ = !read;
    ahead_wanted_ = false;
    ahead_changed_.notify_all();
  }
}

void CsvFile::read_ahead() {
  // The first fill must come before, since it alone looks for the mark.
  if (file_ == nullptr || ahead_pending_ || at_end_ || first_) return;
  if (next_capacity_ != capacity_) {
    next_.reset(new char[capacity_]);  // not cleared: it is read into next
    next_capacity_ = capacity_;
  }
  const std::string_view rest = buffered();
  std::memcpy(next_.get(), rest.data(), rest.size());
  next_used_ = rest.size();
  next_offset_ = buffered_offset();
  next_at_end_ = false;
  {
    std::lock_guard<std::mutex> lock(ahead_mutex_);
    ahead_wanted_ = ahead_pending_ = true;
  }
  if (ahead_.joinable()) {
    ahead_changed_.notify_all();
    return;
  }
  // The request is already set, so a new thread finds it without being notified.
  if (start_optional_thread(ahead_, [this] { read_ahead_when_asked(); })) return;
  // No thread to be had: the next window is read here.
  const bool read = read_on(file_, next_.get(), next_capacity_, next_used_, next_at_end_);
  std::lock_guard<std::mutex> lock(ahead_mutex_);
  ahead_failed_ = !read;
  ahead_wanted_ = false;
}

bool CsvFile::read_at(uint64_t offset, size_t bytes, std::string &out) const {
  out.resize(bytes);
  size_t done = 0;
  while (done < bytes) {
    // pread leaves the file position alone, so this does not disturb the window's reads; 0 bytes
    // means the file ends too early.
    const ssize_t got = pread(fileno(file_), out.data() + done, bytes - done, static_cast<off_t>(offset + done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace zuv
