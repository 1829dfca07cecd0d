#include "zuv/files/utility_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zuv/data/data_threads.h"
#include "zuv/files/page_maker.h"
#include "zuv/files/record_arrange.h"
#include "zuv/kernel/memory_limit.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/invariant.h"

namespace zuv {

void UtilityFile::empty() {
  size_ = 0;
  position_ = 0;
  memory_.release_pages();
}

bool UtilityFile::seek(int64_t position) {
  if (position < 0 || position > size()) return false;
  position_ = position;
  memory_.reuse_from(position);
  // Moved back, the writer is done growing the file for now: its pages ahead go.
  if (position < size_) memory_.release_ahead_of(size_);
  return true;
}

bool UtilityFile::read(void *buffer, int64_t length) {
  if (length < 0 || length > size() - position_) return false;
  if (length > 0) std::memcpy(buffer, memory_.data() + position_, static_cast<size_t>(length));
  position_ += length;
  return true;
}

const uint8_t *UtilityFile::view(int64_t length) {
  if (length < 0 || length > size() - position_) return nullptr;
  const uint8_t *at = memory_.data() + position_;
  position_ += length;
  return at;
}

void UtilityFile::arrange(int32_t reclen, int64_t count, RecordPositions from) {
  ZUV_INVARIANT(reclen > 0 && count >= 0 && count <= (size() - position_) / reclen);
  arrange_records(memory_.data() + position_, count, reclen, from);
  position_ += count * reclen;
}

void UtilityFile::release_before_position() { memory_.release_pages_before(position_); }

uint8_t *UtilityFile::extend(int64_t length) {
  if (length < 0 || length > INT64_MAX - position_) return nullptr;
  const int64_t end = position_ + length;
  // The limit is on the file's end, whatever room the file already has.
  if (end > size_ && static_cast<uint64_t>(end) > memory_limit()) return nullptr;
  if (end > memory_.capacity() && !grow(end)) return nullptr;
  memory_.populate_to(end);
  size_ = std::max(size_, end);
  uint8_t *room = memory_.data() + position_;
  position_ = end;
  return room;
}

// Doubles the room while that fits, else takes just what is needed; the old bytes stay as
// they were when neither can be had. Room not yet written costs no memory, and growing moves
// no bytes.
bool UtilityFile::grow(int64_t end) {
  const int64_t capacity = memory_.capacity();
  const int64_t doubled = capacity > INT64_MAX / 2 ? end : std::max(end, 2 * capacity);
  if (doubled > end && fits_in_memory(static_cast<uint64_t>(doubled), 1) && memory_.reserve(doubled)) return true;
  return memory_.reserve(end);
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
  // The writer's thread and as many makers as the step's other data threads, so that the
  // zeroing of fresh pages keeps up with the writes.
  const int threads = data_threads();
  const FreshPages fresh = threads > 1 ? FreshPages::by_maker : FreshPages::by_writer;
  files_.push_back(std::make_unique<UtilityFile>(member, fresh, std::min(threads - 1, PageMaker::kMostMakers)));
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

namespace {

// Apart from the lookup, so that the lookup made on every call stays small.
[[noreturn, gnu::noinline]] void fail_bad_file(const char *service) {
  MessageArg name;
  name.text = service;
  Host::current().fail_step("badfile", {name});
}

}  // namespace

UtilityFile &utility_file(const void *handle, const char *service) {
  UtilityFile *file = Host::current().require_step().state<UtilityFiles>().find(handle);
  if (file == nullptr) [[unlikely]]
    fail_bad_file(service);
  return *file;
}

}  // namespace zuv
