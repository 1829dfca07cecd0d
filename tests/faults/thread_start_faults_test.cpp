// Threads the host can do without, started while each allocation fails in turn: a thread whose
// start finds no memory is a thread not had, the work is done by those there are and comes out
// whole, and nothing ends the process (an exception out of a thread's start with others running
// would). The step's end, which stops the module's workers, allocates nothing it cannot do
// without.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/objmsg.h"
#include "host/failure.h"
#include "host/threads.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "zuv/data/work_crew.h"
#include "zuv/kernel/memory_limit.h"
#include "zuv/output/graph_data_file.h"
#include "zuv/output/graph_rows.h"
#include "zuv/runtime/host.h"

namespace fs = std::filesystem;

namespace {

// Runs `part` once counting its allocations, then once with each of them failing, `prepare`
// before each run; `check` is told of every run with the allocation that failed.
void with_each_allocation_failing(const std::function<void()> &prepare, const std::function<void()> &part,
                                  const std::function<void(uint64_t nth, bool threw)> &check) {
  prepare();
  zuv::fail_nth_allocation_for_tests(UINT64_MAX);
  part();
  zuv::fail_nth_allocation_for_tests(0);
  const uint64_t total = zuv::allocations_counted();
  ASSERT_GT(total, 0u);
  for (uint64_t nth = 1; nth <= total; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(total));
    bool threw = false;
    prepare();
    zuv::fail_nth_allocation_for_tests(nth);
    try {
      part();
    } catch (const std::bad_alloc &) {
      threw = true;
    }
    zuv::fail_nth_allocation_for_tests(0);
    check(nth, threw);
  }
}

TEST(ThreadStartFaults, AWorkCrewShortOfThreadsStillDoesEveryTask) {
  constexpr size_t kTasks = 64;
  std::vector<std::atomic<int>> done(kTasks);
  const std::function<void(size_t)> task = [&](size_t i) { done[i].fetch_add(1); };
  with_each_allocation_failing(
      [&] {
        for (auto &d : done) d.store(0);
      },
      [&] {
        zuv::WorkCrew crew(4);
        crew.run(kTasks, task);
      },
      [&](uint64_t, bool threw) {
        EXPECT_FALSE(threw);  // its threads are the only allocations, and each can be done without
        for (size_t i = 0; i < kTasks; ++i) ASSERT_EQ(1, done[i].load()) << "task " << i;
      });
}

// Rows enough for three blocks, so that the file is written by several threads.
zuv::GraphRows three_blocks_of_rows(const std::vector<zuv::OutputColumn> &columns, size_t rows) {
  zuv::GraphRows out(columns);
  for (size_t i = 0; i < rows; ++i) out.push_back({static_cast<double>(i), static_cast<double>(i % 7) / 4});
  return out;
}

TEST(ThreadStartFaults, AGraphDataFileIsWholeOrMissingForMemoryWhateverThreadFailsToStart) {
  zuv::test::TempFolder root("zuv-threadstart");
  ASSERT_FALSE(root.path().empty());
  const fs::path folder(root.path());
  const std::string path = (folder / "rows.csv.gz").string();
  std::vector<zuv::OutputColumn> columns(2);
  columns[0].name = "i";
  columns[1].name = "share";
  constexpr size_t kRows = 3 * (size_t{1} << 16) - 5;
  const zuv::GraphRows rows = three_blocks_of_rows(columns, kRows);
  bool written = false;
  with_each_allocation_failing(
      [&] {
        fs::remove(path);
        written = false;
      },
      [&] { written = zuv::write_graph_data_file(path, columns, rows, 4, nullptr); },
      [&](uint64_t, bool threw) {
        if (threw) {
          // Memory ran out: the caller fails the step, and no file or part of one is left.
          EXPECT_TRUE(fs::is_empty(folder));
          return;
        }
        ASSERT_TRUE(written);
        const std::optional<zuv::GraphRows> back = zuv::read_graph_data_file(path, columns, nullptr);
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(kRows, back->size());
        for (size_t i = 0; i < kRows; i += 9973) {
          ASSERT_EQ(static_cast<double>(i), back->number(i, 0)) << "row " << i;
          ASSERT_EQ(static_cast<double>(i % 7) / 4, back->number(i, 1)) << "row " << i;
        }
        ASSERT_EQ(static_cast<double>(kRows - 1), back->number(kRows - 1, 0));
      });
}

// A worker that waits for an object nobody sets: only the step's end lets it go (or a wait that
// itself finds no memory).
std::atomic<int> g_workers_ended{0};

int32_t wait_for_the_end(void *never_set) {
  struct Ended {
    ~Ended() { g_workers_ended.fetch_add(1); }
  } ended;
  void *self = qrn_kernel->lookup(qrn_kernel, 0, nullptr, nullptr);
  int64_t which = 0;
  objinvoke(self, 1, &never_set, &which, 0, -1);  // one object to wait for
  return 0;
}

TEST(ThreadStartFaults, TheStepsEndStopsEveryWorkerWhicheverAllocationFails) {
  constexpr int kWorkers = 3;
  zuv::test::TestHost t;
  qvkernel *k = t.host().kernel().record();
  // The allocations from the step's last statement on fail in turn: its end, which stops its
  // workers, and its going, which frees what they left (when the next step starts). The
  // workers and objects are made before the switch is set.
  struct Ending {
    int workers_ended;
    std::optional<int32_t> failure;
  };
  const auto step_with_workers = [&](uint64_t nth) {
    g_workers_ended.store(0);
    t.run([&] {
      const qvsyncspec zero{};
      auto *never = static_cast<qvsyncobj *>(k->poolobj(k, &zero, 0, 0));
      ASSERT_NE(nullptr, never);
      for (int w = 0; w < kWorkers; ++w) {
        qvworkerspec plan{};
        plan.start = wait_for_the_end;
        plan.arg = never;
        plan.end = static_cast<qvsyncobj *>(k->poolobj(k, &zero, 0, 0));
        plan.flags = qvworker_stepowned;
        ASSERT_NE(nullptr, k->worker(k, &plan, 0, 0));
      }
      zuv::fail_nth_allocation_for_tests(nth);
    });
    const Ending ending{g_workers_ended.load(), t.last_step().failure()};
    try {
      t.run([] {});
    } catch (const std::bad_alloc &) {
      // the next step could not be made; the one before has gone all the same
    }
    zuv::fail_nth_allocation_for_tests(0);
    return ending;
  };
  const Ending clean = step_with_workers(UINT64_MAX);
  const uint64_t total = zuv::allocations_counted();
  ASSERT_EQ(kWorkers, clean.workers_ended);
  ASSERT_FALSE(clean.failure.has_value());
  for (uint64_t nth = 1; nth <= total; ++nth) {
    SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(total));
    const Ending ending = step_with_workers(nth);
    EXPECT_EQ(kWorkers, ending.workers_ended);
    // Memory that ran out at the end fails the step as it would anywhere else.
    EXPECT_EQ(qvrc_nomem, ending.failure.value_or(qvrc_nomem));
  }
}

}  // namespace
