#include "zuv/data/csv_file.h"

#include <algorithm>
#include <cstring>

namespace zuv {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

CsvFile::CsvFile(const std::string &path, size_t chunk_bytes)
    : capacity_(std::max<size_t>(chunk_bytes, kByteOrderMark.size())) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ != nullptr) buffer_.reset(new char[capacity_]);  // not cleared: it is read into next
}

CsvFile::~CsvFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool CsvFile::next(std::vector<std::string_view> &values) {
  while (!reader_.next(values)) {
    if (!refill()) return false;
  }
  return true;
}

// Just past the last line end of buffer_[0, used_) that stands outside quotes, or 0 when
// there is none. The buffer begins at a record, so quotes pair up from there.
size_t CsvFile::record_end(size_t from) const {
  const char *begin = buffer_.get(), *end = begin + used_;
  if (std::memchr(begin, '"', used_) == nullptr) {
    const void *last = memrchr(begin + from, '\n', used_ - from);
    return last == nullptr ? 0 : static_cast<size_t>(static_cast<const char *>(last) - begin) + 1;
  }
  size_t cut = 0;
  bool quoted = false;
  for (const char *p = begin; p < end; ++p) {
    if (*p == '"') quoted = !quoted;
    else if (*p == '\n' && !quoted) cut = static_cast<size_t>(p - begin) + 1;
  }
  return cut;
}

bool CsvFile::refill() {
  if (file_ == nullptr || at_end_) return false;
  // What the reader had not been given yet moves to the front.
  used_ -= handed_;
  std::memmove(buffer_.get(), buffer_.get() + handed_, used_);
  handed_ = 0;
  for (;;) {
    if (used_ == capacity_) {
      auto grown = std::make_unique<char[]>(capacity_ * 2);
      std::memcpy(grown.get(), buffer_.get(), used_);
      buffer_ = std::move(grown);
      capacity_ *= 2;
    }
    const size_t scanned = used_, wanted = capacity_ - used_;
    const size_t got = std::fread(buffer_.get() + used_, 1, wanted, file_);
    used_ += got;
    if (std::ferror(file_)) {
      failed_ = at_end_ = true;
      return false;
    }
    if (first_ && std::string_view(buffer_.get(), used_).substr(0, 3) == kByteOrderMark) {
      used_ -= 3;
      std::memmove(buffer_.get(), buffer_.get() + 3, used_);
    }
    first_ = false;
    if (got < wanted) {  // the end of the file: the rest is the last record
      at_end_ = true;
      handed_ = used_;
    } else {
      handed_ = record_end(scanned);
      if (handed_ == 0) continue;  // no record ends in the buffer yet
    }
    reader_.feed(std::string_view(buffer_.get(), handed_));
    return true;
  }
}

}  // namespace zuv
