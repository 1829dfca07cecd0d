// The memory of a data set's rows: doubles that are not cleared when the store grows, as
// every byte of a row is written before it is read; a fresh table so costs only its first
// touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zuv {

template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U> &) noexcept {}
  // Default-initialising a double leaves it as it is; a value given is still stored.
  template <typename U>
  void construct(U *p) noexcept {
    ::new (static_cast<void *>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U *p, Args &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
  }
};

using RowStore = std::vector<double, UninitializedAllocator<double>>;

// The most memory a data set's rows may take: the machine's.
uint64_t machine_memory();

// Large tables fill faster in huge pages: fewer faults and misses of the page tables. A hint,
// given before the memory is first touched.
void ask_for_huge_pages(void *memory, size_t bytes);

}  // namespace zuv
