// The feeder's reads of a worker's work and fail objects: a worker that fails between the two
// reads is seen as failed, never as idle and sound, whichever way the feeder waits.
#include <gtest/gtest.h>

#include <cstdint>

#include "levels/levthr.h"

namespace {

// A work object and a fail object whose worker fails the moment the feeder reads the work:
// it sets its failure, then clears its work, as a real worker does when its block fails.
struct FailingWorker {
  struct Object {
    qvsyncobj obj{};
    FailingWorker *worker = nullptr;
    bool set = false;
    uint32_t status = 0;
  };
  Object work, fail;

  FailingWorker() {
    for (Object *o : {&work, &fail}) {
      o->worker = this;
      o->obj.set = [](qvsyncobj *s, uint32_t status) {
        auto *o = reinterpret_cast<Object *>(s);
        o->set = true;
        o->status = status;
      };
      o->obj.reset = [](qvsyncobj *s) { reinterpret_cast<Object *>(s)->set = false; };
    }
    fail.obj.test = [](qvsyncobj *s, uint32_t *status) -> int32_t {
      auto *o = reinterpret_cast<Object *>(s);
      if (o->set && status != nullptr) *status = o->status;
      return o->set ? 1 : 0;
    };
    work.obj.test = [](qvsyncobj *s, uint32_t *) -> int32_t {
      FailingWorker *w = reinterpret_cast<Object *>(s)->worker;
      if (w->work.set) {
        w->fail.set = true;
        w->fail.status = kFailure;
        w->work.set = false;
      }
      return 0;
    };
  }
  static constexpr uint32_t kFailure = 0x803FC002u;
};

struct OneWorkerPass {
  FailingWorker worker;
  zthrrec rec{};
  zthrblock block{};
  zthrpool pool{};
  OneWorkerPass() {
    rec.work = &worker.work.obj;
    rec.fail = &worker.fail.obj;
    rec.block = &block;
    pool.nthreads = 1;
    pool.recs = &rec;
    pool.blocks = &block;
  }
};

TEST(ThreadFeed, AWorkerFailingBetweenTheFeedersReadsIsSeenAsFailed) {
  {
    SCOPED_TRACE("the last block");
    OneWorkerPass p;
    uint32_t failure = 0;
    EXPECT_FALSE(zthrlast(&p.pool, &p.block, 0, &failure));
    EXPECT_EQ(FailingWorker::kFailure, failure);
  }
  {
    SCOPED_TRACE("a block in the middle");
    OneWorkerPass p;
    zthrblock *b = &p.block;
    int32_t cur = 0;
    uint32_t failure = 0;
    EXPECT_FALSE(zthrnext(&p.pool, &b, &cur, &failure));
    EXPECT_EQ(FailingWorker::kFailure, failure);
  }
}

}  // namespace
