// The lock under which a library's data sets are replaced and opened: an advisory lock (flock)
// on the file .zuv.lock in the library's folder, made on first use and left there. A writer
// holds it alone across the two renames that put a data set's description and rows in place; a
// reader holds it, shared with other readers, while it opens both files. So a reader gets the
// pair of one writer, and two writers of one data set put their pairs in place one after the
// other, never a description of one with the rows of the other.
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
  // milliseconds instead). False, with the reason, when it is still held by another run then,
  // or when a writer cannot use the lock file. A reader in a folder where the file cannot be
  // made reads without it: no run can replace a data set there either.
  bool take(const std::string &folder, Use use, std::string *why);
  void release();

 private:
  int fd_ = -1;
};

}  // namespace zuv
