// The WORK folder of a run that names none: made under TMPDIR and removed when the run ends,
// also when SIGINT or SIGTERM ends it.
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
  // Call before any thread starts: the signals are then taken by a thread of its own.
  bool create(std::string *path, std::string *why);
};

}  // namespace zuv
