// Hand-over of a block between a feeder and a worker through two synchronisation objects:
// the feeder sets the work object and polls it (as the levelization's feeder does), the
// worker waits, resets it and waits again. One iteration is one round trip.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "zuv/threads/sync_object.h"

namespace {

using zuv::threads::SyncObject;

void BM_HandOverRoundTrip(benchmark::State &state) {
  auto *work = new SyncObject();
  auto *stop = new SyncObject();
  std::thread worker([&] {
    for (;;) {
      if (zuv::threads::wait_any({work, stop}, -1, nullptr) == 1) return;
      work->reset();
    }
  });
  for (auto _ : state) {
    work->set(0);
    while (work->test(nullptr)) {
    }
  }
  stop->set(0);
  worker.join();
  work->release();
  stop->release();
}
BENCHMARK(BM_HandOverRoundTrip)->UseRealTime();

void BM_PollClearObject(benchmark::State &state) {
  auto *o = new SyncObject();
  for (auto _ : state) benchmark::DoNotOptimize(o->test(nullptr));
  o->release();
}
BENCHMARK(BM_PollClearObject);

}  // namespace

BENCHMARK_MAIN();
