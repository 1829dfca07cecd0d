// The feeder's side of a threaded pass: finding an idle worker, handing a full block over and
// taking the next one to fill.
#include <thread>

#include "levels/levthr.h"

namespace {

// A worker that fails sets its fail object before it clears its work object, so the work
// object is read first: clear work read before the fail object means the failure is seen.
// Read the other way round, a worker that fails between the two reads looks idle and sound.
bool worker_idle(zthrrec &w) { return w.work->test(w.work, nullptr) == 0; }

// The first idle worker into *ready, polling over and over; false when a worker has failed.
bool next_idle(zthrpool *r, int32_t *ready, uint32_t *failure) {
  for (;;) {
    for (int32_t t = 0; t < r->nthreads; ++t) {
      zthrrec &w = r->recs[t];
      const bool idle = worker_idle(w);
      if (w.fail->test(w.fail, failure) != 0) return false;
      if (idle) {
        *ready = t;
        return true;
      }
    }
    std::this_thread::yield();
  }
}

// Waits until no worker holds a block; false when a worker has failed.
bool all_idle(zthrpool *r, uint32_t *failure) {
  for (;;) {
    bool busy = false;
    for (int32_t t = 0; t < r->nthreads; ++t) {
      zthrrec &w = r->recs[t];
      const bool idle = worker_idle(w);
      if (w.fail->test(w.fail, failure) != 0) return false;
      busy = busy || !idle;
    }
    if (!busy) return true;
    std::this_thread::yield();
  }
}

void hand_over(zthrblock *b, zthrrec &w) {
  ++b->handovers;
  w.work->set(w.work, 0);
}

}  // namespace

zthrblock *zthrtake(zthrpool *r, int32_t t) {
  zthrblock *b = &r->blocks[t];
  b->rows = 0;
  b->writepos = b->buffer;
  return b;
}

bool zthrnext(zthrpool *r, zthrblock **b, int32_t *cur, uint32_t *failure) {
  hand_over(*b, r->recs[*cur]);
  if (!next_idle(r, cur, failure)) return false;
  *b = zthrtake(r, *cur);
  return true;
}

bool zthrlast(zthrpool *r, zthrblock *b, int32_t cur, uint32_t *failure) {
  hand_over(b, r->recs[cur]);
  return all_idle(r, failure);
}
