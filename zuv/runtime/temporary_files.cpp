/*
 * Keeps one process-wide register of unfinished files and folders, so that whatever is still
 * listed can be deleted when the run ends. Making, renaming and removing hold the register's mutex
 * across both the system call and the change to the register, so no other thread sees one without
 * the other. Once the final clean-up has taken that mutex, a later call from another thread waits
 * for good.
 */
#include "zuv/runtime/temporary_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

namespace zuv::temporary_files {
namespace {

// Never destroyed: the thread that ends the run may still use it while the process exits.
struct Listed {
  std::mutex mutex;
  std::set<std::string> files, folders;
};
Listed &listed() {
  static Listed *l = new Listed;
  return *l;
}

}  // namespace

int make(std::string &pattern, int flags) {
  Listed &l = listed();
  std::lock_guard<std::mutex> lock(l.mutex);
  const int fd = ::mkostemp(pattern.data(), flags);
  if (fd < 0) return -1;
  // Listing can run out of memory. An unlisted file would escape the final clean-up, so it is
  // closed and deleted before the exception goes on.
  try {
    l.files.insert(pattern);
  } catch (...) {
    ::close(fd);
    ::unlink(pattern.c_str());
    throw;
  }
  return fd;
}

bool put_in_place(const std::string &temp, const std::string &path) {
  Listed &l = listed();
  std::lock_guard<std::mutex> lock(l.mutex);
  // After a failed rename the file stays listed, so remove() or the final clean-up can still
  // delete it.
  if (std::rename(temp.c_str(), path.c_str()) != 0) return false;
  l.files.erase(temp);
  return true;
}

void remove(const std::string &temp) {
  Listed &l = listed();
  std::lock_guard<std::mutex> lock(l.mutex);
  ::unlink(temp.c_str());
  l.files.erase(temp);
}

bool make_folder(std::string &pattern) {
  Listed &l = listed();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  try {
    l.folders.insert(pattern);
  } catch (...) {
    ::rmdir(pattern.c_str());
    throw;
  }
  return true;
}

void remove_folder(const std::string &folder) {
  Listed &l = listed();
  std::lock_guard<std::mutex> lock(l.mutex);
  // Only a listed folder is deleted with its contents; an unknown name or a second call does
  // nothing.
  if (l.folders.erase(folder) == 0) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

void remove_all_and_hold() {
  Listed &l = listed();
  l.mutex.lock();  // never unlocked: nothing is made or put in place any more
  for (const std::string &f : l.files) ::unlink(f.c_str());
  for (const std::string &d : l.folders) {
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
  }
}

}  // namespace zuv::temporary_files
