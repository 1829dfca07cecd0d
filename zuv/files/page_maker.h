// Fresh pages of growing utility files made resident on threads of their own. The kernel zeroes
// every page it hands out, and a phase that writes a large file on the step's thread would
// otherwise spend a good part of its time waiting for that zeroing, with the other cores idle.
// Made ahead on the makers' threads, the writer finds its pages ready; where it overtakes them
// it faults them in itself, so a slow maker costs nothing but its own time. One maker zeroes
// about as fast as one writer writes, or slower where the system must first back the memory
// (a virtual machine's memory touched for the first time), so a file may ask for several: each
// takes the next huge page of the ranges asked for, side by side.
#pragma once

#include <cstdint>

namespace zuv {

// Process-wide and thread-safe. Owners are opaque keys; each one's ranges are begun in the order
// asked, a huge page at a time. Making a page resident never changes what it holds, so a range
// may be written while it is made; the owner settles before its mapping moves, shrinks or goes.
class PageMaker {
 public:
  // The most makers a file may ask for: zeroing is bound by the memory's speed well before.
  static constexpr int kMostMakers = 4;

  static PageMaker &shared();
  ~PageMaker();
  PageMaker(const PageMaker &) = delete;
  PageMaker &operator=(const PageMaker &) = delete;

  // Makes the pages of [begin, end), within a private anonymous mapping of the owner's, resident
  // after the ranges asked for before, on up to `makers` threads (1 to kMostMakers); false,
  // nothing asked, when no maker's thread can be had (the caller makes them itself).
  bool make(const void *owner, uint8_t *begin, uint8_t *end, int makers = 1);
  // Returns when none of the owner's ranges is being made: those not yet begun are dropped, and
  // the huge pages under way are finished.
  void settle(const void *owner);
  // Ranges asked for and not yet made or dropped, with the huge pages under way, for tests.
  int64_t waiting() const;

 private:
  PageMaker() = default;
  void work();
};

}  // namespace zuv
