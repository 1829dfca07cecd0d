// A team of the host's workers: every share of a run done once, with the calling thread seeing
// what they wrote; the workers taking shares on threads of their own; the share of a worker
// that is lost done on the calling thread; the size the session's thread options allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/team.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::TestHost;

// What each member of a run wrote: its thread, how often it ran, and a sum over its items.
struct Shares {
  std::vector<std::thread::id> thread;
  std::vector<int> runs;
  std::vector<int64_t> sums;
  int64_t items = 0;
};

void count(void *arg, int32_t member, int32_t members) {
  auto *s = static_cast<Shares *>(arg);
  int64_t lo = 0, hi = 0;
  zteamshare(s->items, member, members, &lo, &hi);
  int64_t sum = 0;
  for (int64_t i = lo; i < hi; ++i) sum += i;
  s->thread[member] = std::this_thread::get_id();
  s->sums[member] = sum;
  ++s->runs[member];
}

Shares shares_of(int32_t members, int64_t items) {
  Shares s;
  s.thread.resize(members);
  s.runs.assign(members, 0);
  s.sums.assign(members, 0);
  s.items = items;
  return s;
}

TEST(Team, EveryMemberRunsItsShareOnceARun) {
  TestHost host;
  host.run([] {
    for (const int32_t members : {2, 3, 8}) {
      zteam *team = zteamnew(members);
      ASSERT_NE(nullptr, team);
      EXPECT_EQ(members, zteamsize(team));
      Shares s = shares_of(members, 1001);
      for (int run = 1; run <= 3; ++run) {
        zteamrun(team, count, &s);
        int64_t total = 0;
        for (int32_t m = 0; m < members; ++m) {
          EXPECT_EQ(run, s.runs[m]) << members << " members, member " << m;
          total += s.sums[m];
        }
        EXPECT_EQ(1001 * 1000 / 2, total) << members << " members";
      }
      EXPECT_EQ(std::this_thread::get_id(), s.thread[0]);  // the calling thread is member 0
      zteamfree(team);
    }
    EXPECT_EQ(nullptr, zteamnew(1));
    EXPECT_EQ(1, zteamsize(nullptr));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// Member 0 holds the calling thread until `awaited` other shares have begun, which only workers
// can do then: each on a thread of its own.
struct Gathering {
  int32_t awaited = 0;
  std::atomic<int32_t> begun{0};
  std::atomic<bool> complete{false};
  std::vector<std::thread::id> thread;
};

void gather(void *arg, int32_t member, int32_t /*members*/) {
  auto *g = static_cast<Gathering *>(arg);
  g->thread[member] = std::this_thread::get_id();
  if (member > 0) {
    g->begun.fetch_add(1);
    return;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (g->begun.load() < g->awaited && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  g->complete = g->begun.load() >= g->awaited;
}

TEST(Team, WorkersTakeTheirSharesOnThreadsOfTheirOwn) {
  TestHost host;
  host.run([] {
    const int32_t members = 4;
    zteam *team = zteamnew(members);
    ASSERT_NE(nullptr, team);
    for (int run = 1; run <= 3; ++run) {
      Gathering g;
      g.awaited = members - 1;
      g.thread.resize(members);
      zteamrun(team, gather, &g);
      EXPECT_TRUE(g.complete) << "run " << run;
      const std::set<std::thread::id> threads(g.thread.begin(), g.thread.end());
      EXPECT_EQ(static_cast<size_t>(members), threads.size()) << "run " << run;
      EXPECT_EQ(std::this_thread::get_id(), g.thread[0]);
    }
    zteamfree(team);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(Team, SharesCoverTheItemsInOrderAndDifferByOneAtMost) {
  struct Case {
    int64_t items;
    int32_t members;
  } cases[] = {{0, 3}, {1, 4}, {7, 7}, {10, 3}, {1000003, 8}};
  for (const Case &c : cases) {
    int64_t next = 0, least = c.items, most = 0;
    for (int32_t m = 0; m < c.members; ++m) {
      int64_t lo = 0, hi = 0;
      zteamshare(c.items, m, c.members, &lo, &hi);
      EXPECT_EQ(next, lo) << c.items << " items, member " << m;
      next = hi;
      least = std::min(least, hi - lo);
      most = std::max(most, hi - lo);
    }
    EXPECT_EQ(c.items, next);
    EXPECT_LE(most - least, 1) << c.items << " items";
  }
}

TEST(Team, TheShareOfAWorkerWhoseWaitFailsIsDoneOnTheCallingThread) {
  TestHost host;
  host.session().set_macro("_testworkerfail", "start");  // the step's first worker's first wait fails
  host.run([] {
    zteam *team = zteamnew(3);
    ASSERT_NE(nullptr, team);
    Shares s = shares_of(3, 300);
    for (int run = 1; run <= 2; ++run) {
      zteamrun(team, count, &s);
      EXPECT_EQ(std::vector<int>(3, run), s.runs);
      EXPECT_EQ(300 * 299 / 2, s.sums[0] + s.sums[1] + s.sums[2]);
    }
    EXPECT_EQ(std::this_thread::get_id(), s.thread[1]);  // worker 1 was lost
    Gathering g;                                         // and worker 2 still serves
    g.awaited = 1;
    g.thread.resize(3);
    zteamrun(team, gather, &g);
    EXPECT_TRUE(g.complete);
    EXPECT_EQ(std::this_thread::get_id(), g.thread[1]);
    EXPECT_NE(std::this_thread::get_id(), g.thread[2]);
    zteamfree(team);
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(Team, TheSessionsThreadOptionsSetTheMembersAllowed) {
  struct Case {
    const char *threads;
    const char *cpucount;
    int32_t allowed;
  } cases[] = {{"1", "4", 4}, {"1", "1", 1}, {"0", "8", 1}, {"1", "13", 13}};
  for (const Case &c : cases) {
    TestHost host;
    std::string why;
    ASSERT_TRUE(host.session().set_option("THREADS", c.threads, &why)) << why;
    ASSERT_TRUE(host.session().set_option("CPUCOUNT", c.cpucount, &why)) << why;
    int32_t allowed = 0;
    host.run([&] { allowed = zteamallowed(); });
    EXPECT_EQ(c.allowed, allowed) << "THREADS " << c.threads << " CPUCOUNT " << c.cpucount;
  }
}

}  // namespace
