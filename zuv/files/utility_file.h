// Utility files: record-oriented work files that live in memory for one step. A file is a
// run of bytes with one position; reads and writes move the position, and a write past the
// end extends the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zuv/files/file_memory.h"
#include "zuv/files/record_positions.h"
#include "zuv/runtime/step.h"

namespace zuv {

class UtilityFile {
 public:
  // With fresh = by_maker, the pages ahead of the writes are made on up to `makers` of the page
  // maker's threads.
  explicit UtilityFile(std::string member, FreshPages fresh = FreshPages::by_writer, int makers = 1)
      : member_(std::move(member)), memory_(fresh, makers) {}

  const std::string &member() const { return member_; }  // empty for an anonymous file
  int64_t size() const { return size_; }
  int64_t position() const { return position_; }
  const uint8_t *data() const { return memory_.data(); }

  void rewind() { seek(0); }
  void empty();                             // the file's pages go back to the system
  bool seek(int64_t position);              // false outside 0 .. size
  bool read(void *buffer, int64_t length);  // false, nothing read, when fewer bytes remain
  // The next length bytes where they lie, the position moved past them; null, nothing moved,
  // when fewer remain. The bytes stay there until the file is written, emptied or closed.
  const uint8_t *view(int64_t length);
  // The count records of reclen bytes from the position, place r taking the record that lay at
  // from[r] (a permutation), where they lie; the position moves past them. Throws
  // std::bad_alloc, the records as they were, when the work memory cannot be had.
  void arrange(int32_t reclen, int64_t count, RecordPositions from);
  // The memory of the bytes before the position goes back to the system (as far as it is in
  // whole pages): the caller is done with them, and they are unspecified until written again.
  void release_before_position();
  bool write(const void *buffer, int64_t length);  // false when the file cannot grow
  // Room for length bytes at the position, which then moves past them; null, the file as it
  // was, when the file cannot grow (its end would pass memory_limit(), or the room cannot be
  // had). The caller fills the room at once.
  uint8_t *extend(int64_t length);

 private:
  bool grow(int64_t end);

  std::string member_;
  // Every byte of the room extend gives is written by its caller next, and a file holds no
  // gaps, so no byte is read before it was written.
  FileMemory memory_;
  int64_t size_ = 0;
  int64_t position_ = 0;
};

// The utility files of the running step. A handle is the file's address.
class UtilityFiles : public StepState {
 public:
  // Opens the named WORK member, the same file each time within a step; an empty name
  // makes a new anonymous file. A step with data threads has its files' fresh pages made
  // on the page maker's threads, one for each of its data threads but the writer's.
  UtilityFile *open(const std::string &member);
  UtilityFile *find(const void *handle) const;  // null when the handle is not an open file
  void close(UtilityFile *file);

 private:
  std::vector<std::unique_ptr<UtilityFile>> files_;
};

// The open utility file of the running step behind a handle; ends the step with a host error
// naming the service when the handle is no open file.
UtilityFile &utility_file(const void *handle, const char *service);

}  // namespace zuv
