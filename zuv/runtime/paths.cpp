/*
 * Asks stat what is at a path, then access whether this process may use it, and returns the first
 * obstacle as text.
 */
#include "zuv/runtime/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace zuv {
namespace {

// strerror's text, starting in lower case so it reads on in a sentence.
std::string reason(int error) {
  if (error == ENOENT) return "it does not exist";
  std::string text = std::strerror(error);
  // tolower needs a non-negative value, hence the cast; "Permission denied" becomes "permission
  // denied".
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace

std::string folder_problem(const std::string &path) {
  if (path.empty()) return "no folder is named";
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return reason(errno);
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  // On a folder X_OK is the right to reach entries by name; the right to list them is not tested.
  if (::access(path.c_str(), X_OK) != 0) return reason(errno);
  return std::string();
}

std::string readable_file_problem(const std::string &path) {
  if (path.empty()) return "no file is named";
  struct stat st {};
  // stat follows symbolic links, so a link to nothing is reported as not existing.
  if (::stat(path.c_str(), &st) != 0) return reason(errno);
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (::access(path.c_str(), R_OK) != 0) return reason(errno);
  return std::string();
}

std::string optional_file_problem(const std::string &path, bool *present) {
  *present = false;
  struct stat st {};
  // Only ENOENT counts as absent, which includes an empty path; other errors are returned.
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? std::string() : reason(errno);
  *present = true;
  return readable_file_problem(path);
}

}  // namespace zuv
