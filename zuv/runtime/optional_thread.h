// Starting a thread the host can do without. The system may refuse one for want of room for its
// stack (std::system_error) or the thread's own record may not be allocated (std::bad_alloc);
// either way the thread is not had, the caller does its work without it, and nothing escapes:
// an exception here would leave earlier threads of the caller unjoined, which ends the process.
#pragma once

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace zuv {

// Starts `routine` on `thread` (which must not hold a running thread); false when no thread
// could be had.
template <typename Routine>
bool start_optional_thread(std::thread &thread, Routine &&routine) {
  try {
    thread = std::thread(std::forward<Routine>(routine));
    return true;
  } catch (const std::system_error &) {
  } catch (const std::bad_alloc &) {
  }
  return false;
}

}  // namespace zuv
