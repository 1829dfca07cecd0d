// Checks of the invariants the host's code relies on where they are cheap to test: sizes and
// positions before a copy, counts a record holds. A broken one is a fault of the host itself
// (or of a module that called a service against its declaration), never of the user's input.
// The sanitizer and debug builds (QUARNEL_INVARIANTS) test them and stop the process at the
// first that fails, after a line in the log that names it; the product build leaves the
// conditions unevaluated.
#pragma once

#ifdef QUARNEL_INVARIANTS

namespace zuv {
[[noreturn]] void invariant_broken(const char *condition, const char *file, int line);
}  // namespace zuv

#define ZUV_INVARIANT(condition) \
  ((condition) ? static_cast<void>(0) : ::zuv::invariant_broken(#condition, __FILE__, __LINE__))

#else

#define ZUV_INVARIANT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))

#endif
