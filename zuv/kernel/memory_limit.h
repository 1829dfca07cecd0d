// The most memory one request of the module may have from the host, and the step's end when
// a request that has no failure of its own cannot be had.
//
// The limit is the machine's physical memory. A request beyond it is refused before anything
// is allocated: with overcommit it would be granted and then touched until the system ends
// the process, and under the address sanitizer it would end the process at once.
#pragma once

#include <cstdint>

namespace zuv {

uint64_t memory_limit();

// Whether count items of size bytes, and extra bytes besides, stay within the limit; the
// product and the sum are checked for overflow, so any count and size can be asked about.
bool fits_in_memory(uint64_t count, uint64_t size, uint64_t extra = 0);

// A smaller limit for the whole process, so that tests reach it with sizes they can afford;
// 0 gives the machine's limit again.
void set_memory_limit_for_tests(uint64_t bytes);

// Ends the running step with the host's out-of-memory message on its line and failure 1016;
// on a worker thread, ends the worker through its error handler instead.
[[noreturn]] void fail_step_out_of_memory();

}  // namespace zuv
