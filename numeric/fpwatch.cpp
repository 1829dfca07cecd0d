#include "numeric/fpwatch.h"

#include <cfenv>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "numeric/blas.h"

namespace {

constexpr uint32_t kFlags = 0x3F;       // every exception flag
constexpr uint32_t kMasks = 0x1F80;     // every exception masked
constexpr uint32_t kRounding = 0x6000;  // the rounding control: 0 is to nearest
constexpr uint32_t kWatched = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

}  // namespace

extern "C" {

int32_t zfpwatchstart(zfpwatch *w) {
#if defined(__SSE2__)
  w->caller = _mm_getcsr();
  w->unguarded = zblas == &zblasref && (w->caller & kMasks) == kMasks && (w->caller & kRounding) == 0;
  // Flags of the guard's kind that the caller has already are cleared for the run, so that a
  // new one shows; they are put back after it.
  if (w->unguarded && (w->caller & kWatched) != 0) _mm_setcsr(w->caller & ~kWatched);
#else
  w->caller = 0;
  w->unguarded = 0;
#endif
  return w->unguarded;
}

int32_t zfpwatchend(zfpwatch *w) {
#if defined(__SSE2__)
  if (!w->unguarded) return 0;
  const uint32_t start = w->caller & ~kWatched;
  if ((_mm_getcsr() & ~start & kFlags) != 0) {
    _mm_setcsr(w->caller);
    return 1;
  }
  if (start != w->caller) _mm_setcsr(w->caller);
  return 0;
#else
  return 0;
#endif
}

void zfpwatchjoin(const zfpwatch *run, zfpwatch *share) {
#if defined(__SSE2__)
  share->caller = _mm_getcsr();
  share->unguarded = run->unguarded;
  if (run->unguarded) _mm_setcsr(run->caller & ~kWatched);
#else
  share->caller = 0;
  share->unguarded = 0;
#endif
}

int32_t zfpwatchleave(const zfpwatch *run, zfpwatch *share) {
#if defined(__SSE2__)
  if (!share->unguarded) return 0;
  const uint32_t start = run->caller & ~kWatched;
  const int32_t redo = (_mm_getcsr() & ~start & kFlags) != 0 ? 1 : 0;
  _mm_setcsr(share->caller);
  return redo;
#else
  return 0;
#endif
}

}  // extern "C"
