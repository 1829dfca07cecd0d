#include "zuv/cli/out_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zuv {

OutputFolderLock::~OutputFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool OutputFolderLock::take(const std::string &folder, bool *busy, std::string *why) {
  *busy = false;
  // The folder itself carries the lock, so no lock file is left behind.
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    *busy = errno == EWOULDBLOCK;
    *why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace zuv
