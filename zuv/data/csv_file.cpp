#include "zuv/data/csv_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace zuv {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

CsvFile::CsvFile(const std::string &path, size_t window_bytes)
    : capacity_(std::max<size_t>(window_bytes, kByteOrderMark.size())) {
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ != nullptr) buffer_.reset(new char[capacity_]);  // not cleared: it is read into next
}

CsvFile::~CsvFile() {
  if (file_ != nullptr) std::fclose(file_);
}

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
  // What the caller had not taken moves to the front.
  used_ -= taken_;
  std::memmove(buffer_.get(), buffer_.get() + taken_, used_);
  offset_ += taken_;
  taken_ = 0;
  while (!at_end_ && used_ < capacity_) {
    const size_t wanted = capacity_ - used_;
    const size_t got = std::fread(buffer_.get() + used_, 1, wanted, file_);
    used_ += got;
    if (std::ferror(file_)) return false;
    if (first_ && used_ >= kByteOrderMark.size() && std::string_view(buffer_.get(), 3) == kByteOrderMark) {
      used_ -= 3;
      std::memmove(buffer_.get(), buffer_.get() + 3, used_);
      offset_ = 3;
    }
    if (first_ && (used_ >= kByteOrderMark.size() || got < wanted)) first_ = false;
    if (got < wanted) at_end_ = true;
  }
  return true;
}

bool CsvFile::read_at(uint64_t offset, size_t bytes, std::string &out) const {
  out.resize(bytes);
  size_t done = 0;
  while (done < bytes) {
    const ssize_t got = pread(fileno(file_), out.data() + done, bytes - done, static_cast<off_t>(offset + done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace zuv
