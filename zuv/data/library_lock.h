// The lock under which a library's data sets are replaced and opened: an advisory lock (flock)
// on the file .zuv.lock in the library's folder, made by the first write and left there. A
// writer holds it alone across the two renames that put a data set's description and rows in
// place; a reader holds it, shared with other readers, while it opens both files. So a reader
// gets the pair of one writer, and two writers of one data set put their pairs in place one
// after the other, never a description of one with the rows of the other.
//
// A reader never makes the file, so reading needs no write access to the folder (a read-only
// library, the data folder of a source tree). Where the file is not there yet, no run has
// begun to replace a data set of the library; the reader opens the pair without a lock and
// then asks `writer_came`: a writer makes the file before its first rename, so when it is
// still not there the pair is whole, and when it is the reader opens the pair again under it.
#pragma once

#include <string>

namespace zuv {

class LibraryLock {
 public:
  enum class Use { read, write };

  LibraryLock() = default;
  ~LibraryLock() { release(); }
  LibraryLock(const LibraryLock &) = delete;
  LibraryLock &operator=(const LibraryLock &) = delete;

  // Waits a bounded time for the lock (10 seconds; the macro variable _testlockwait gives
  // milliseconds instead), and no longer than until the run is asked to stop: a reader's step
  // then ends there (zuv/runtime/interrupts.h). False, with the reason, when it is still held by
  // another run then, when a writer's run was asked to stop, or when a writer cannot use the lock
  // file. A reader holds nothing where the file is not there yet, or where it cannot be opened
  // (another user's file: that user's runs are not kept apart from this one's anyway).
  bool take(const std::string &folder, Use use, std::string *why);
  void release();
  // For a reader that found no lock file: whether one is there now, made by a writer that may
  // have put a file of the pair in place while the reader opened them.
  bool writer_came() const;

 private:
  int fd_ = -1;
  std::string missing_;  // the lock file a reader did not find
};

}  // namespace zuv
