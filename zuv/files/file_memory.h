// The bytes of one utility file: an anonymous mapping that grows in place or is moved by the
// kernel (mremap), so a growing file is never copied and never held twice, and only the pages
// written, and a few megabytes ahead of the writes, are resident. Pages released by one file
// may become pages of another instead of being zeroed afresh (spare_pages.h), and fresh pages
// may be made on the page maker's thread ahead of the writes (page_maker.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zuv {

// Who makes the fresh pages ahead of the writes: the writer's thread, or the page maker's.
enum class FreshPages { by_writer, by_maker };

class FileMemory {
 public:
  // By the page maker, on up to `makers` of its threads.
  explicit FileMemory(FreshPages fresh = FreshPages::by_writer, int makers = 1) : fresh_(fresh), makers_(makers) {}
  ~FileMemory();
  FileMemory(const FileMemory &) = delete;
  FileMemory &operator=(const FileMemory &) = delete;

  uint8_t *data() const { return base_; }
  int64_t capacity() const { return static_cast<int64_t>(capacity_); }

  // Room for at least bytes; the first bytes keep their values, but the room may move. False,
  // the memory as it was, when the room cannot be had.
  bool reserve(int64_t bytes);
  // Makes the pages up to `end` (within the room) resident ahead of the writes to them, a few
  // megabytes at a time: one call instead of a page fault per page, which costs the most in a
  // virtual machine. Pages already made are not made again. By the page maker, the pages are
  // asked for further ahead (a huge page for each of its makers) and made on its threads, so
  // they may not be resident yet on return.
  void populate_to(int64_t end);
  // The pages made ahead of the writes past the first bytes go back to the system: the writes
  // have stopped there for now (a file read from the start again).
  void release_ahead_of(int64_t bytes);
  // Returns when the page maker is making none of this memory's pages; those it has not made
  // are left for the writes to fault in. Before the mapping moves, shrinks or goes.
  void settle();
  // Gives the pages back to the system at once; the room stays, reading as zeros, and a page
  // written again is taken afresh.
  void release_pages();
  // The same for the whole pages within the first bytes of the room; whole huge pages among
  // them may instead become the pages of another file that grows (spare_pages.h).
  void release_pages_before(int64_t bytes);
  // The bytes from offset on may be written again: pages released there and kept for another
  // file are no longer offered (they go back to the system).
  void reuse_from(int64_t offset);

 private:
  void *moved_in_pieces(size_t room);
  void make_fresh(uint8_t *begin, uint8_t *end);

  uint8_t *base_ = nullptr;
  size_t capacity_ = 0;
  size_t populated_ = 0;    // the pages before it were made resident since the last release
  size_t released_ = 0;     // the pages before it were released and not written since
  bool in_pieces_ = false;  // chunks of other files were moved into the room
  const FreshPages fresh_;
  const int makers_;
  bool handed_ = false;  // pages were handed to the page maker since the last settle
};

}  // namespace zuv
