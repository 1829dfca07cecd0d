#include "zuv/files/page_maker.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "zuv/files/spare_pages.h"
#include "zuv/runtime/optional_thread.h"

namespace zuv {
namespace {

struct Range {
  const void *owner;
  uint8_t *begin, *end;
};

// Everything under `lock`.
std::mutex lock;
std::condition_variable changed;
std::deque<Range> ranges;      // asked for, not begun
const void *making = nullptr;  // the owner of the range under way
bool drop_making = false;      // its owner settled: stop at the next huge page
bool stopping = false;
bool started = false, failed = false;
std::thread maker;

}  // namespace

PageMaker &PageMaker::shared() {
  static PageMaker pages;
  return pages;
}

PageMaker::~PageMaker() {
  {
    std::lock_guard<std::mutex> hold(lock);
    stopping = true;
  }
  changed.notify_all();
  if (maker.joinable()) maker.join();
}

bool PageMaker::make(const void *owner, uint8_t *begin, uint8_t *end) {
  if (begin >= end) return true;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (failed || stopping) return false;
    if (!started) {
      if (!start_optional_thread(maker, [this] { work(); })) {
        failed = true;
        return false;
      }
      started = true;
    }
    try {
      ranges.push_back({owner, begin, end});
    } catch (const std::bad_alloc &) {
      return false;  // no room to ask: the caller makes the pages itself
    }
  }
  changed.notify_all();
  return true;
}

void PageMaker::settle(const void *owner) {
  std::unique_lock<std::mutex> hold(lock);
  std::erase_if(ranges, [owner](const Range &r) { return r.owner == owner; });
  if (making != owner) return;
  drop_making = true;
  changed.wait(hold, [owner] { return making != owner; });
}

int64_t PageMaker::waiting() const {
  std::lock_guard<std::mutex> hold(lock);
  return static_cast<int64_t>(ranges.size()) + (making != nullptr ? 1 : 0);
}

// A huge page at a time, so that a settling owner waits for one at most and the mapping's lock
// is held only as long.
void PageMaker::work() {
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    changed.wait(hold, [] { return stopping || !ranges.empty(); });
    if (stopping) return;
    Range r = ranges.front();
    ranges.pop_front();
    making = r.owner;
    drop_making = false;
    while (r.begin < r.end && !drop_making && !stopping) {
      uint8_t *const next = std::min(r.end, r.begin + kSpareChunk);
      hold.unlock();
      madvise(r.begin, static_cast<size_t>(next - r.begin), MADV_POPULATE_WRITE);
      hold.lock();
      r.begin = next;
    }
    making = nullptr;
    changed.notify_all();
  }
}

}  // namespace zuv
