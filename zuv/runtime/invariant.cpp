#include "zuv/runtime/invariant.h"

#ifdef QUARNEL_INVARIANTS

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zuv/runtime/host.h"
#include "zuv/runtime/log.h"

namespace zuv {

void invariant_broken(const char *condition, const char *file, int line) {
  const std::string text = std::string("internal problem of the host: ") + file + ":" + std::to_string(line) +
                           ": invariant broken: " + condition;
  // Through the log when there is one, so that log.txt and standard error still agree.
  if (Host *host = Host::current_or_null(); host != nullptr) {
    host->log().message(Severity::error, text);
  } else {
    std::fprintf(stderr, "ERROR: %s\n", text.c_str());
  }
  std::abort();
}

}  // namespace zuv

#endif
