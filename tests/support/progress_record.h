// Every change of the progress line's phase and counts while it lives, for a test of the counts
// a phase shows. It begins a step on the host's progress line, as the runner does around a
// step (TestHost's steps have none), and ends it when it goes:
//
//   zuv::test::ProgressRecord record(test_host.host());
//   test_host.run([&] { ... the matching ... });
//   for (const auto &seen : record.snapshots()) ...
#pragma once

#include <mutex>
#include <vector>

#include "zuv/runtime/host.h"
#include "zuv/runtime/progress.h"

namespace zuv::test {

class ProgressRecord {
 public:
  explicit ProgressRecord(Host &host) : progress_(host.progress()) {
    progress_.begin_step(1, "QUARNEL");
    progress_.observe([this](const Progress::Snapshot &now) {
      std::lock_guard<std::mutex> lock(mutex_);  // a round's workers add from their threads
      seen_.push_back(now);
    });
  }
  ~ProgressRecord() {
    progress_.observe({});
    progress_.end_step();
  }
  ProgressRecord(const ProgressRecord &) = delete;
  ProgressRecord &operator=(const ProgressRecord &) = delete;

  std::vector<Progress::Snapshot> snapshots() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  Progress &progress_;
  mutable std::mutex mutex_;
  std::vector<Progress::Snapshot> seen_;
};

}  // namespace zuv::test
