// An advisory lock on the output folder, held for the whole run, so two runs never mix their
// files in one folder.
#pragma once

#include <string>

namespace zuv {

class OutputFolderLock {
 public:
  OutputFolderLock() = default;
  ~OutputFolderLock();
  OutputFolderLock(const OutputFolderLock &) = delete;
  OutputFolderLock &operator=(const OutputFolderLock &) = delete;

  // False when the folder cannot be opened (*busy false, the reason in *why) or another
  // process holds it (*busy true).
  bool take(const std::string &folder, bool *busy, std::string *why);

 private:
  int fd_ = -1;
};

}  // namespace zuv
