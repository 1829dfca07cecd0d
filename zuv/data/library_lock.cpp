#include "zuv/data/library_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/output_file.h"

namespace zuv {
namespace {

constexpr int64_t kWaitMs = 10000;

int64_t wait_ms() {
  Host *host = Host::current_or_null();
  if (host == nullptr) return kWaitMs;
  const auto text = host->session().macro("_testlockwait");
  int64_t ms = 0;
  if (!text || std::from_chars(text->data(), text->data() + text->size(), ms).ec != std::errc() || ms < 0)
    return kWaitMs;
  return ms;
}

std::string duration_text(int64_t ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  return std::to_string(ms) + " milliseconds";
}

}  // namespace

bool LibraryLock::take(const std::string &folder, Use use, std::string *why) {
  release();
  if (folder.empty() && use == Use::read) return true;  // a file read outside any library
  const std::string path = (std::filesystem::path(folder) / ".zuv.lock").string();
  // A planted link is not followed: the lock never opens a file outside the library. flock
  // needs no write access, so a reader opens the file for reading only and never makes it.
  int fd = -1;
  if (use == Use::write) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, new_file_mode());
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  } else {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) {
    if (use == Use::read) {
      if (errno == ENOENT) missing_ = path;
      return true;
    }
    *why = "its lock file " + path + " cannot be used: " + std::strerror(errno);
    return false;
  }
  const int kind = use == Use::write ? LOCK_EX : LOCK_SH;
  const int64_t bound = wait_ms();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound);
  bool waited = false;
  while (::flock(fd, kind | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int error = errno;
      ::close(fd);
      if (use == Use::read) return true;
      *why = "its lock file " + path + " cannot be locked: " + std::strerror(error);
      return false;
    }
    if (!waited) {
      waited = true;
      pause_point("lockwait");
    }
    // A stop ends the wait: a reader's step ends there; a writer's data set is not put in place.
    if (stop_signal() != 0) {
      ::close(fd);
      if (use == Use::read) stop_if_asked();
      *why = "the run was asked to stop while it waited for the library's lock " + path;
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd);
      *why = "another run has held the library's lock " + path + " for more than " + duration_text(bound);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fd_ = fd;
  return true;
}

void LibraryLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
  fd_ = -1;
  missing_.clear();
}

bool LibraryLock::writer_came() const {
  struct stat st;
  return !missing_.empty() && ::lstat(missing_.c_str(), &st) == 0;
}

}  // namespace zuv
