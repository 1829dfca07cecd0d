/*
 * Clamps the session's CPU count to the machine's: 16 asked for on 8 gives 8.
 */
#include "zuv/data/data_threads.h"

#include <algorithm>
#include <thread>

#include "zuv/runtime/host.h"
#include "zuv/runtime/session.h"

namespace zuv {

int data_threads() {
  const Session &session = Host::current().session();
  if (!session.threads()) return 1;
  // hardware_concurrency may return 0; clamp needs an upper bound of at least 1.
  const int machine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return std::clamp(session.cpucount(), 1, machine);
}

}  // namespace zuv
