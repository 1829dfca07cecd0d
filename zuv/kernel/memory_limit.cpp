/*
 * Judges whether a request for memory can be met, and ends the step when it cannot. The limit is
 * physical memory unless a test sets another; memory_left_for adds a trial mapping to that
 * arithmetic. Tests can also make one chosen allocation fail, through atomics shared by all
 * threads.
 */
#include "zuv/kernel/memory_limit.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "host/failure.h"
#include "host/threads.h"
#include "zuv/runtime/host.h"
#include "zuv/threads/worker.h"

namespace zuv {

// Returns 0 both when there is no limit and when it cannot be read.
uint64_t address_space_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return limit.rlim_cur;
}
namespace {

std::atomic<uint64_t> g_test_limit{0};
std::atomic<uint64_t> g_fail_at{0}, g_counted{0};
std::atomic<CountedThreads> g_counted_threads{CountedThreads::all};
std::atomic<std::thread::id> g_setter{};

uint64_t physical_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  // If the system does not tell, the largest value stands for no limit.
  return pages > 0 && page > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(page) : UINT64_MAX;
}

}  // namespace

uint64_t memory_limit() {
  static const uint64_t machine = physical_memory();
  const uint64_t test = g_test_limit.load(std::memory_order_relaxed);
  return test != 0 ? test : machine;
}

bool fits_in_memory(uint64_t count, uint64_t size, uint64_t extra) {
  const uint64_t limit = memory_limit();
  // Must come first, as the unsigned subtraction below would wrap. Dividing avoids overflow in
  // count * size: with limit 100, extra 20 and size 8, a count of 10 fits and 11 does not.
  if (extra > limit) return false;
  return size == 0 || count <= (limit - extra) / size;
}

bool memory_left_for(uint64_t bytes) {
  if (bytes == 0) return true;
  // allocation_fails stands last, so only requests that pass the other tests are counted.
  if (bytes > SIZE_MAX || !fits_in_memory(bytes, 1) || allocation_fails()) return false;
  // Writable, so that the system's commit limit counts it too where overcommit is off.
  void *room = ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, static_cast<size_t>(bytes));
  return true;
}

void set_memory_limit_for_tests(uint64_t bytes) { g_test_limit.store(bytes, std::memory_order_relaxed); }

void fail_nth_allocation_for_tests(uint64_t nth, CountedThreads counted) {
  if (nth != 0) {
    g_counted.store(0, std::memory_order_relaxed);  // turned off, it keeps its count
    g_counted_threads.store(counted, std::memory_order_relaxed);
    g_setter.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  // Stored last with release order: a thread that reads this value with acquire also sees the
  // reset count, the mode and the setter.
  g_fail_at.store(nth, std::memory_order_release);
}

bool allocation_fails() {
  const uint64_t at = g_fail_at.load(std::memory_order_acquire);
  if (at == 0) [[likely]]
    return false;
  const CountedThreads counted = g_counted_threads.load(std::memory_order_relaxed);
  // In setter mode only the setting thread is counted; in the remaining mode, only the other
  // threads.
  if (counted != CountedThreads::all &&
      (std::this_thread::get_id() == g_setter.load(std::memory_order_relaxed)) != (counted == CountedThreads::setter))
    return false;
  // Each call draws its own number, so with nth 3 just the third counted call fails and later ones
  // succeed.
  return g_counted.fetch_add(1, std::memory_order_relaxed) + 1 == at;
}

uint64_t allocations_counted() { return g_counted.load(std::memory_order_relaxed); }

void fail_step_out_of_memory() {
  // Workers report through their own path; the message and the StepAbort below are for the step's
  // own thread.
  if (threads::current_worker() != nullptr) threads::fail_in_worker(qvthrerr_nomem);
  Host &host = Host::current();
  const int line = host.require_step().first_line();
  host.host_message("nomem", {number_arg(line)}, line);
  throw StepAbort{qvrc_nomem};
}

}  // namespace zuv
