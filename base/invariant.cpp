/*
 * Formats a failed condition with its place, reports it through qvbug and aborts the process.
 */
#include "base/invariant.h"

#ifdef QUARNEL_INVARIANTS

#include <cstdio>
#include <cstdlib>

#include "base/services.h"

extern "C" void zinvariant_broken(const char *condition, const char *file, int line) {
  char text[512];
  // A longer text is cut to 511 characters and still terminated.
  std::snprintf(text, sizeof text, "%s:%d: invariant broken: %s", file, line, condition);
  qvbug(text);
  std::abort();
}

#endif
