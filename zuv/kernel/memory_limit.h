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

// The process's address-space limit (the soft RLIMIT_AS) in bytes; 0 when it has none.
uint64_t address_space_limit();

// Whether count items of size bytes, and extra bytes besides, stay within the limit; the
// product and the sum are checked for overflow, so any count and size can be asked about.
bool fits_in_memory(uint64_t count, uint64_t size, uint64_t extra = 0);

// Whether `bytes` of memory can be had now: they are mapped and given back at once, touching
// no page, so the answer costs no memory. For code that must not meet a failed allocation
// midway (a library that handles its own failures unsoundly), asked just before it runs.
bool memory_left_for(uint64_t bytes);

// A smaller limit for the whole process, so that tests reach it with sizes they can afford;
// 0 gives the machine's limit again.
void set_memory_limit_for_tests(uint64_t bytes);

// Whose allocations the test switch counts: every thread's, only those of the thread that set
// it, or only those of the other threads. Counted on one side alone, the nth allocation is the
// same in every run however the threads meet, so that a fault can be replayed.
enum class CountedThreads { all, setter, others };

// A test switch: the nth allocation counted from now fails, once; 0 turns it off. Pool blocks
// count, and so does every allocation of a test program whose operator new asks
// allocation_fails(), so a test can fail each allocation of a run in turn.
void fail_nth_allocation_for_tests(uint64_t nth, CountedThreads counted = CountedThreads::all);
// Counts one allocation while the switch is on; true for the one that is to fail.
bool allocation_fails();
// The allocations counted since the switch was last set to fail one (and kept when it is
// turned off).
uint64_t allocations_counted();

// Ends the running step with the host's out-of-memory message on its line and failure 1016;
// on a worker thread, ends the worker through its error handler instead.
[[noreturn]] void fail_step_out_of_memory();

}  // namespace zuv
