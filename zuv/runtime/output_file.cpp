/*
 * Builds a file under a temporary name and renames it to its final one. The calls go create,
 * write, put_in_place, close, and writing may go on after the rename. The first failure is kept in
 * why_ and makes later writes and the rename refuse; until placed_ is set, the destructor removes
 * the temporary file.
 */
#include "zuv/runtime/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "zuv/runtime/temporary_files.h"

namespace zuv {

unsigned new_file_mode() {
  // umask can only be read by setting it; read once, before any thread writes files.
  static const unsigned mode = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this gives 0644.
    return 0666u & ~static_cast<unsigned>(mask);
  }();
  return mode;
}

OutputFile::~OutputFile() {
  if (!placed_) {
    discard();
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool OutputFile::fail(const std::string &reason) {
  if (why_.empty()) why_ = reason;
  return false;
}

bool OutputFile::create(const std::string &path) {
  path_ = path;
  const std::filesystem::path p(path);
  // The same folder keeps the rename within one directory: out/a.txt gets the pattern
  // out/.a.txt.XXXXXX.
  std::string pattern = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX")).string();
  fd_ = temporary_files::make(pattern, O_CLOEXEC);
  if (fd_ < 0) return fail(std::strerror(errno));
  temp_ = std::move(pattern);  // a copy could fail for memory and leave the file unnamed here
  if (::fchmod(fd_, new_file_mode()) != 0) return fail(std::strerror(errno));
  return true;
}

bool OutputFile::write(std::string_view bytes) {
  if (fd_ < 0) return fail("the file is not open");
  if (failed()) return false;
  // One call may take only part of the bytes, so the loop goes on with the rest; an interrupted
  // call is repeated.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool OutputFile::put_in_place() {
  if (failed()) return false;
  // Synced before the rename, so that the final name does not appear ahead of the data. EINVAL
  // means the descriptor cannot be synced and is let pass.
  if (::fsync(fd_) != 0 && errno != EINVAL) return fail(std::strerror(errno));
  if (!temporary_files::put_in_place(temp_, path_)) return fail(std::strerror(errno));
  placed_ = true;
  return true;
}

bool OutputFile::close() {
  if (fd_ < 0) return !failed();
  const int fd = fd_;
  // Cleared first, so the destructor cannot close a number that may by then belong to another
  // file.
  fd_ = -1;
  if (::close(fd) != 0) fail(std::strerror(errno));
  return !failed();
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty() && !placed_) temporary_files::remove(temp_);
  temp_.clear();
}

bool write_file_atomically(const std::string &path, std::string_view text, std::string *why) {
  OutputFile file;
  // Stops at the first false; the destructor then removes a file not yet renamed.
  const bool ok = file.create(path) && file.write(text) && file.put_in_place() && file.close();
  if (!ok && why != nullptr) *why = file.why();
  return ok;
}

}  // namespace zuv
