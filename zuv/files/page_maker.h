// Fresh pages of growing utility files made resident on a thread of their own. The kernel zeroes
// every page it hands out, and a phase that writes a large file on the step's thread would
// otherwise spend a good part of its time waiting for that zeroing, with the other cores idle.
// Made ahead on the maker's thread, the writer finds its pages ready; where it overtakes the
// maker it faults them in itself, so a slow maker costs nothing but its own time.
#pragma once

#include <cstdint>

namespace zuv {

// Process-wide and thread-safe. Owners are opaque keys; each one's ranges are made in the order
// asked. Making a page resident never changes what it holds, so a range may be written while it
// is made; the owner settles before its mapping moves, shrinks or goes.
class PageMaker {
 public:
  static PageMaker &shared();
  ~PageMaker();
  PageMaker(const PageMaker &) = delete;
  PageMaker &operator=(const PageMaker &) = delete;

  // Makes the pages of [begin, end), within a private anonymous mapping of the owner's, resident
  // after the ranges asked for before; false, nothing asked, when the maker's thread cannot be
  // had (the caller makes them itself).
  bool make(const void *owner, uint8_t *begin, uint8_t *end);
  // Returns when none of the owner's ranges is being made: those not yet begun are dropped, and
  // the one under way stops at its next huge page.
  void settle(const void *owner);
  // Ranges asked for and not yet made or dropped, for tests.
  int64_t waiting() const;

 private:
  PageMaker() = default;
  void work();
};

}  // namespace zuv
