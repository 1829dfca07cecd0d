// Test switches that plant faults in the threaded machinery, read from macro variables when
// the step first needs them:
//   %let _testworkerfail = start;   the first worker's first wait reports that nothing was set
//   %let _testworkerfail = pass;    the first worker's first tree operation fails as a host
//                                   service does inside a worker (error qvthrerr_injected)
//   %let _testworkerfail = nomem;   the first pool allocation on the first worker's thread fails
//   %let _testworkerfail = nostart; the step's second worker cannot be started, so a set-up
//                                   is abandoned with a worker running
//   %let _testworkerfail = merge;   the first pool allocation that the procedure's thread makes
//                                   after it first walks a tree while workers live fails
//   %let _testworkerfailnth = 3;    the fault above goes to the step's third worker instead
//                                   (for nostart: instead of its second)
//   %let _testnopoolobj = 3;        the third synchronisation object of the step is not made
// A module that does not load is the kernel's own switch, _testloadfail (kernel_load.cpp).
#pragma once

#include <cstdint>

#include "zuv/threads/worker.h"

namespace zuv {
class Session;
}

namespace zuv::threads {

struct FaultSwitches {
  WorkerFault worker = WorkerFault::none;
  bool merge = false;
  bool nostart = false;   // the step's second worker cannot be started
  int64_t nth = 0;        // 0: the first worker (nostart: the second) takes the fault
  int64_t nopoolobj = 0;  // 0: every object is made

  static FaultSwitches read(const Session &session);
};

}  // namespace zuv::threads
