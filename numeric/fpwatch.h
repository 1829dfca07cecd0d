// A run of unguarded axpy kernels (zaxpyu, zsyrpku) watched as a whole through SSE's MXCSR,
// for passes that would otherwise pay for the guard of every short daxpy call.
//
// zfpwatchstart allows the run only when its arithmetic and its outcome can equal the
// guarded calls': the reference library is in use (its daxpy computes each element as
// (x*a) + y in SSE, as the unguarded kernels do), every exception is masked (the guard
// masks them during the call, so no trap may fire outside it either) and the rounding is to
// nearest (where a sum begun from +0 never becomes -0, so the kernels of many rows may add a
// zero term that a row-by-row update skips). The caller's overflow,
// division-by-zero and invalid flags are cleared for the run, so that a new one shows.
// zfpwatchend then says whether the run kept to what the guarded calls would have left: one
// that set any flag the caller's word (less those three) did not have, a fault the guard would
// raise or a flag it would have put back, must be redone with the guarded kernels from the
// caller's word, which zfpwatchend restores; otherwise the caller's word is back as it was.
// Nothing in a watched run may call the host's hook.
#pragma once

#include <cstdint>

extern "C" {

struct zfpwatch {
  uint32_t caller;    // MXCSR at the start
  int32_t unguarded;  // the run may be made without the guard
};

int32_t zfpwatchstart(zfpwatch *w);  // 1: run unguarded; 0: use the guarded kernels
int32_t zfpwatchend(zfpwatch *w);    // 1: redo the run guarded; MXCSR is the caller's again

// A share of an unguarded run on another thread: zfpwatchjoin gives the thread the run's word,
// flags and all, so that its arithmetic is the run's and a new flag shows as it would on the
// caller's thread; zfpwatchleave says whether the share set one (1: the run must be redone
// guarded) and gives the thread its own word back. share keeps the thread's word between them.
void zfpwatchjoin(const zfpwatch *run, zfpwatch *share);
int32_t zfpwatchleave(const zfpwatch *run, zfpwatch *share);

}  // extern "C"
