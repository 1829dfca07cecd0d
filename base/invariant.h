// Checks of the invariants the module's code relies on where they are cheap to test: slot
// counts, record lengths, sizes before a copy. A broken one is a fault of the module itself,
// never of its input. The sanitizer and debug builds (QUARNEL_INVARIANTS) test them and stop
// the process at the first that fails, after the host's message of an internal problem that
// names it; the product build leaves the conditions unevaluated.
#pragma once

#ifdef QUARNEL_INVARIANTS

extern "C" [[noreturn]] void zinvariant_broken(const char *condition, const char *file, int line);

#define QRN_INVARIANT(condition) \
  ((condition) ? static_cast<void>(0) : zinvariant_broken(#condition, __FILE__, __LINE__))

#else

#define QRN_INVARIANT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))

#endif
