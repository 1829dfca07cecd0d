#include "zuv/threads/live_objects.h"

#include <mutex>
#include <unordered_map>

namespace zuv::threads {
namespace {

std::mutex &live_mutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<void *, Deleter> &live() {
  static std::unordered_map<void *, Deleter> objects;
  return objects;
}

}  // namespace

void keep_alive(void *object, Deleter deleter) {
  std::lock_guard<std::mutex> lock(live_mutex());
  live()[object] = deleter;
}

bool forget_alive(void *object) {
  std::lock_guard<std::mutex> lock(live_mutex());
  return live().erase(object) == 1;
}

bool is_alive(const void *object) {
  std::lock_guard<std::mutex> lock(live_mutex());
  return live().count(const_cast<void *>(object)) == 1;
}

void free_all_alive() {
  // One at a time, the lock not held while a deleter runs; nothing is allocated, as this comes
  // at a step's end also when memory has run out.
  while (true) {
    std::pair<void *, Deleter> next;
    {
      std::lock_guard<std::mutex> lock(live_mutex());
      if (live().empty()) return;
      next = *live().begin();
      live().erase(live().begin());
    }
    next.second(next.first);
  }
}

}  // namespace zuv::threads
