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

// A huge page under way, and whose.
struct Making {
  const void *owner;
  int64_t count;
};

// Everything under `lock`.
std::mutex lock;
std::condition_variable changed;
std::deque<Range> ranges;   // asked for, not begun
std::deque<Making> making;  // the owners of the pieces under way
bool stopping = false;
bool failed = false;  // no maker could be started: the callers make their own pages
std::thread makers[PageMaker::kMostMakers];
int started = 0;

uint8_t *piece_end(const Range &r) {
  const auto at = reinterpret_cast<uintptr_t>(r.begin);
  return std::min(r.end, r.begin + (kSpareChunk - at % kSpareChunk));
}

int64_t &making_of(const void *owner) {
  for (Making &m : making) {
    if (m.owner == owner) return m.count;
  }
  making.push_back({owner, 0});
  return making.back().count;
}

int64_t under_way(const void *owner) {
  for (const Making &m : making) {
    if (m.owner == owner) return m.count;
  }
  return 0;
}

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
  for (std::thread &t : makers) {
    if (t.joinable()) t.join();
  }
}

bool PageMaker::make(const void *owner, uint8_t *begin, uint8_t *end, int wanted) {
  if (begin >= end) return true;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (failed || stopping) return false;
    // A maker that cannot be had leaves the work to those that run.
    for (const int most = std::clamp(wanted, 1, kMostMakers); started < most; ++started) {
      if (!start_optional_thread(makers[started], [this] { work(); })) break;
    }
    if (started == 0) {
      failed = true;
      return false;
    }
    try {
      ranges.push_back({owner, begin, end});
      making_of(owner);  // its room now, so that a maker never needs any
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
  changed.wait(hold, [owner] { return under_way(owner) == 0; });
  std::erase_if(making, [owner](const Making &m) { return m.owner == owner; });
}

int64_t PageMaker::waiting() const {
  std::lock_guard<std::mutex> hold(lock);
  int64_t n = static_cast<int64_t>(ranges.size());
  for (const Making &m : making) n += m.count;
  return n;
}

// A huge page at a time, the next of the first range asked for, so that a settling owner waits
// for one a maker at most and the mapping's lock is held only as long.
void PageMaker::work() {
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    changed.wait(hold, [] { return stopping || !ranges.empty(); });
    if (stopping) return;
    Range &r = ranges.front();
    const Range piece{r.owner, r.begin, piece_end(r)};
    r.begin = piece.end;
    if (r.begin >= r.end) ranges.pop_front();
    ++making_of(piece.owner);
    hold.unlock();
    madvise(piece.begin, static_cast<size_t>(piece.end - piece.begin), MADV_POPULATE_WRITE);
    hold.lock();
    --making_of(piece.owner);
    changed.notify_all();
  }
}

}  // namespace zuv
