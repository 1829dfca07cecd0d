// The parse set-up of a step: the control block and the DEBUG switches, the run of the
// parser from qrn_main, the statement check and the reading of chunked name lists.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/globals.h"
#include "base/namelist.h"
#include "frame/parsectl.h"
#include "frame/procedure.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/pool.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

// The switches start at -1, which no case expects, so a step that ends before they are read cannot
// pass for one with both switches off.
struct Switches {
  int syn = -1, sem = -1;
  size_t pool_blocks = 0;  // task pool blocks zparseinit left behind
};

// A null debug stands for a setting that was never made, as opposed to one set to an empty string.
// The results are copied out inside the step, where the control block and the task pool can be
// reached.
Switches switches_for(zuv::test::TestHost &host, const char *debug) {
  zuv::Session &session = host.session();
  if (debug == nullptr) {
    // The cases share one host, so the whole session is replaced to drop the DEBUG value an
    // earlier case set.
    session = zuv::Session();
  } else {
    session.set_setting("DEBUG", debug);
  }
  Switches s;
  host.run([&] {
    zuv::Pool *pool = host.host().require_step().task_pool();
    // Counted right before the call, so that only blocks zparseinit adds and keeps enter the
    // difference.
    const size_t before = pool->blocks();
    zparseinit();
    s.syn = qrn_parsectl()->syn;
    s.sem = qrn_parsectl()->sem;
    s.pool_blocks = pool->blocks() - before;
  });
  return s;
}

TEST(ParseSetup, DebugSwitches) {
  zuv::test::TestHost host;
  // The switches are found as substrings in either case: "xsemantics" holds "sem" and "NOSYNTAX"
  // holds "syn", so both turn a switch on, while the blank in "sy n" breaks the match.
  struct Case {
    const char *debug;
    int syn, sem;
  } cases[] = {
      {nullptr, 0, 0}, {"", 0, 0},           {"     ", 0, 0},    {"sem syn", 1, 1},
      {"SYN", 1, 0},   {"xsemantics", 0, 1}, {"NOSYNTAX", 1, 0}, {"sy n", 0, 0},
  };
  for (const Case &c : cases) {
    const Switches s = switches_for(host, c.debug);
    EXPECT_EQ(s.syn, c.syn) << (c.debug ? c.debug : "(unset)");
    EXPECT_EQ(s.sem, c.sem) << (c.debug ? c.debug : "(unset)");
    EXPECT_EQ(s.pool_blocks, 1u) << "only the control block stays";
  }
  // Longer than the 200-byte buffer: read through a pool block, which is freed again.
  const std::string long_debug = std::string(250, 'x') + " syn";
  // The "syn" starts at offset 251 of 254 characters, so a read cut off at 200 would leave the
  // switch at 0.
  const Switches s = switches_for(host, long_debug.c_str());
  EXPECT_EQ(s.syn, 1);
  EXPECT_EQ(s.sem, 0);
  EXPECT_EQ(s.pool_blocks, 1u);
}

TEST(ParseSetup, ControlBlockHangsOnTheParseContextWithTheHostsHandles) {
  zuv::test::TestHost host;
  host.run([&] {
    zparseinit();
    // Reached through the host's own pointers instead of qrn_parsectl(), which shows where the
    // block is attached.
    zparsectl *ctl = qrn_host->task->parse->ctl;
    ASSERT_NE(ctl, nullptr);
    EXPECT_EQ(ctl->handle_b, qrn_host->task->handle);  // qvprocget1
    EXPECT_EQ(ctl->handle_a, qrn_host->task->parse);   // qvprocget2
    EXPECT_NE(ctl->handle_c, nullptr);                 // qvprocget3
    EXPECT_EQ(ctl->errors, 0);
    EXPECT_EQ(ctl->first, nullptr);
  });
}

// Two chunks: names 0 and 1 in the first, name 2 in the second.
TEST(ParseSetup, NameListBounds) {
  // Each name is stored as a length byte followed by its characters, without a terminator; first
  // and last are the inclusive list-wide indexes of the chunk's names.
  qvnamechunk second{};
  second.first = 2;
  second.last = 2;
  second.names[0] = 3;
  std::memcpy(second.names + 1, "ccc", 3);
  qvnamechunk first{};
  first.next = &second;
  first.first = 0;
  first.last = 1;
  first.names[0] = 1;
  first.names[1] = 'a';
  first.names[2] = 2;
  std::memcpy(first.names + 3, "bb", 2);

  const char *text = nullptr;
  int32_t length = -1;
  const char *expected[] = {"a", "bb", "ccc"};
  // Index 2 lies past the first chunk's last, so the lookup has to follow next to find "ccc".
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(znlget(&first, i, &text, &length), 0) << i;
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), expected[i]);
  }
  EXPECT_EQ(znlget(&first, 3, &text, &length), 1) << "i equal to the number of names";
  EXPECT_EQ(znlget(&first, -1, &text, &length), 1);
  EXPECT_EQ(znlget(nullptr, 0, &text, &length), 1);
}

class MainTest : public ::testing::Test {
 protected:
  // The library must be assigned before a run, since the statements read study.obs.
  void SetUp() override { host_.session().set_library("STUDY", zuv::test::source_path("tests/fixtures/parse")); }
  zuv::Step &run(const std::string &text) {
    return host_.run([] { qrn_main(); }, text);
  }
  zuv::test::TestHost host_;
};

TEST_F(MainTest, CleanStatementsEndTheStepWithStatusZero) {
  zuv::Step &step = run("proc quarnel data=study.obs; class grp treat; psmodel treat = age grp;");
  EXPECT_FALSE(step.failed()) << host_.messages();
  EXPECT_EQ(step.status(), 0);
}

TEST_F(MainTest, ClassAfterPsmodelFailsWith2000) {
  zuv::Step &step = run("proc quarnel data=study.obs; psmodel treat = age; classes grp;");
  EXPECT_EQ(step.failure(), 2000);
  // Stops the test here if there are no messages, because back() on an empty list is undefined.
  ASSERT_FALSE(step.messages().empty());
  EXPECT_EQ(step.messages().back().catalog, 1049);
  EXPECT_EQ(step.messages().back().number, 173);
}

TEST_F(MainTest, SyntaxErrorsFailTheStepWithTheirCount) {
  zuv::Step &step = run("proc quarnel data=study.obs; strata nstrata=1; asses ps;");
  // Here the failure code is the number of errors, unlike the fixed 2000 for a misplaced CLASS
  // statement.
  EXPECT_EQ(step.failure(), 2) << host_.messages();
}

}  // namespace
