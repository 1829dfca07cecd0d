#include "zuv/files/utility_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "zuv/kernel/memory_limit.h"
#include "zuv/runtime/host.h"

namespace zuv {

void UtilityFile::empty() {
  size_ = 0;
  position_ = 0;
}

bool UtilityFile::seek(int64_t position) {
  if (position < 0 || position > size()) return false;
  position_ = position;
  return true;
}

bool UtilityFile::read(void *buffer, int64_t length) {
  if (length < 0 || length > size() - position_) return false;
  if (length > 0) std::memcpy(buffer, bytes_.get() + position_, static_cast<size_t>(length));
  position_ += length;
  return true;
}

uint8_t *UtilityFile::extend(int64_t length) {
  if (length < 0 || length > INT64_MAX - position_) return nullptr;
  const int64_t end = position_ + length;
  if (end > capacity_ && !grow(end)) return nullptr;
  size_ = std::max(size_, end);
  uint8_t *room = bytes_.get() + position_;
  position_ = end;
  return room;
}

// Doubles the room while that fits, else takes just what is needed; the old bytes stay as
// they were when neither can be had.
bool UtilityFile::grow(int64_t end) {
  if (!fits_in_memory(static_cast<uint64_t>(end), 1)) return false;
  const int64_t doubled = capacity_ > INT64_MAX / 2 ? end : std::max(end, 2 * capacity_);
  uint8_t *grown = nullptr;
  int64_t capacity = end;
  if (doubled > end && fits_in_memory(static_cast<uint64_t>(doubled), 1)) {
    grown = new (std::nothrow) uint8_t[static_cast<size_t>(doubled)];
    capacity = doubled;
  }
  if (grown == nullptr) {
    grown = new (std::nothrow) uint8_t[static_cast<size_t>(end)];
    capacity = end;
  }
  if (grown == nullptr) return false;
  if (size_ > 0) std::memcpy(grown, bytes_.get(), static_cast<size_t>(size_));
  bytes_.reset(grown);
  capacity_ = capacity;
  return true;
}

bool UtilityFile::write(const void *buffer, int64_t length) {
  uint8_t *room = extend(length);
  if (room == nullptr) return false;
  if (length > 0) std::memcpy(room, buffer, static_cast<size_t>(length));
  return true;
}

UtilityFile *UtilityFiles::open(const std::string &member) {
  if (!member.empty()) {
    for (auto &f : files_) {
      if (f->member() == member) return f.get();
    }
  }
  files_.push_back(std::make_unique<UtilityFile>(member));
  return files_.back().get();
}

UtilityFile *UtilityFiles::find(const void *handle) const {
  for (const auto &f : files_) {
    if (f.get() == handle) return f.get();
  }
  return nullptr;
}

void UtilityFiles::close(UtilityFile *file) {
  std::erase_if(files_, [file](const std::unique_ptr<UtilityFile> &f) { return f.get() == file; });
}

UtilityFile &utility_file(const void *handle, const char *service) {
  Host &host = Host::current();
  UtilityFile *file = host.require_step().state<UtilityFiles>().find(handle);
  if (file == nullptr) {
    MessageArg name;
    name.text = service;
    host.fail_step("badfile", {name});
  }
  return *file;
}

}  // namespace zuv
