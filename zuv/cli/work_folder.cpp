/*
 * Ties a temporary folder's life to an object: create makes and remembers it, the destructor has
 * it removed.
 */
#include "zuv/cli/work_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "zuv/runtime/temporary_files.h"

namespace zuv {

TemporaryWork::~TemporaryWork() {
  if (!path_.empty()) temporary_files::remove_folder(path_);
}

bool TemporaryWork::create(std::string *path, std::string *why) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zuv-work-XXXXXX";
  *path = pattern;
  if (!temporary_files::make_folder(pattern)) {
    *why = std::strerror(errno);
    return false;
  }
  // Set only on success, so the destructor has nothing to remove after a failure.
  path_ = pattern;
  *path = pattern;
  return true;
}

}  // namespace zuv
