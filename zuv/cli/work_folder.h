// The WORK folder of a run that names none: made under TMPDIR and removed when the run ends,
// also when a signal ends it (it is one of the run's temporary folders).
#pragma once

#include <string>

namespace zuv {

class TemporaryWork {
 public:
  TemporaryWork() = default;
  ~TemporaryWork();  // removes the folder
  TemporaryWork(const TemporaryWork &) = delete;
  TemporaryWork &operator=(const TemporaryWork &) = delete;

  // Makes the folder; false, with the folder's pattern and the reason, when it cannot be made.
  bool create(std::string *path, std::string *why);

 private:
  std::string path_;
};

}  // namespace zuv
