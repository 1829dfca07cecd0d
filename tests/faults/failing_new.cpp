// The global operator new of this test program: every allocation asks the host's allocation
// switch (zuv/kernel/memory_limit.h, fail_nth_allocation_for_tests), and the one it names fails
// as a real one would, through the new-handler. Only this program has it: it gives up the
// allocator's own checks of new against delete.
#include <cstdlib>
#include <new>

#include "zuv/kernel/memory_limit.h"

namespace {

void *allocate(std::size_t n) {
  if (zuv::allocation_fails()) {
    if (std::new_handler handler = std::get_new_handler()) handler();
    throw std::bad_alloc();
  }
  while (true) {
    if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void *allocate_or_null(std::size_t n) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

}  // namespace

void *operator new(std::size_t n) { return allocate(n); }
void *operator new[](std::size_t n) { return allocate(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return allocate_or_null(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return allocate_or_null(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
