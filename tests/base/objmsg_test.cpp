// Numbered messages against real host class records.
#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/objmsg.h"
#include "state/optsupport.h"
#include "state/state.h"
#include "tests/support/test_host.h"
#include "zuv/kernel/kernel.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/host_class.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::HostClass;
using zuv::HostObject;

// What record_call was last given. The default n of -1 differs from every count the tests send,
// and count tells how often the handler has run.
struct Call {
  void *object = nullptr;
  void *context = nullptr;
  uint32_t code = 0;
  int32_t n = -1;
  qvitem *items = nullptr;
  int count = 0;
};
// Global because handlers are plain functions and cannot capture a test's locals; tests clear it
// before they rely on it.
Call g_call;

// Reads the old count while building the new record, so the count goes on over several calls. Its
// result of 7 against the 9 of other_handler shows which handler answered.
uint32_t record_call(void *object, void *context, uint32_t code, int32_t n, qvitem *items) {
  g_call = Call{object, context, code, n, items, g_call.count + 1};
  return 7;
}

uint32_t other_handler(void *, void *, uint32_t, int32_t, qvitem *) { return 9; }

TEST(ObjSend, FindsASelectorInTheClassItsParentOrNowhere) {
  HostClass base("base");
  HostClass derived("derived", &base, 4);
  // Only the addresses matter: they tell which registration the handler was reached through.
  int ctx_base = 0, ctx_derived = 0;
  base.on(qvsel_row, record_call, &ctx_base, 11);
  base.on(qvsel_bind, other_handler);
  // The handler is given the registered code 22 and not the selector, as the check on g_call.code
  // below shows.
  derived.on(qvsel_column, record_call, &ctx_derived, 22);
  // Same bucket as qvsel_column under a mask of 3, to walk a chain.
  derived.on(qvsel_column + 4, other_handler);
  HostObject obj{derived.record()};
  qvitem items[2] = {};

  g_call = Call{};
  EXPECT_EQ(7u, objsend(&obj, nullptr, qvsel_column, 2, items));
  EXPECT_EQ(&obj, g_call.object);
  EXPECT_EQ(&ctx_derived, g_call.context);
  EXPECT_EQ(22u, g_call.code);
  EXPECT_EQ(2, g_call.n);
  EXPECT_EQ(items, g_call.items);

  // Answered only by the parent, after the whole class was searched.
  EXPECT_EQ(7u, objsend(&obj, nullptr, qvsel_row, 0, nullptr));
  EXPECT_EQ(&ctx_base, g_call.context);
  EXPECT_EQ(11u, g_call.code);
  EXPECT_EQ(9u, objsend(&obj, nullptr, qvsel_bind, 0, nullptr));

  // Starting from a given class skips the object's own.
  EXPECT_EQ(qvst_nosel, objsend(&obj, base.record(), qvsel_column, 0, nullptr));

  // No class answers: nothing is called.
  const int before = g_call.count;
  EXPECT_EQ(qvst_nosel, objsend(&obj, nullptr, qvsel_render, 0, nullptr));
  // The status alone would not prove that no handler ran; the unchanged count does.
  EXPECT_EQ(before, g_call.count);
}

TEST(ObjSend, FixedSlotsAreCalledWithTheirCodes) {
  HostClass cls("cls");
  int ctx = 0;
  // No code is given here, unlike with a selector, so the handler receives the slot's own number.
  cls.on_release(record_call, &ctx);
  HostObject obj{cls.record()};
  g_call = Call{};
  EXPECT_EQ(7u, objslot(&obj, qvclass_release, 0, nullptr));
  EXPECT_EQ(qvclass_release, g_call.code);
  EXPECT_EQ(&ctx, g_call.context);
  // An empty slot gives the same status as a selector nobody answers, so a caller handles both
  // alike.
  EXPECT_EQ(qvst_nosel, objslot(&obj, qvclass_get, 0, nullptr));  // no get slot
}

TEST(ChkObjRc, ToleratesOnlyFacility63Number53) {
  // The number fills the low 11 bits and the facility starts at bit 11. The second case is
  // 0xFFC00000 + 0x1F800 + 0x35 = 0xFFC1F835, and it must be tolerated just like the plain status
  // for 63 and 53.
  struct Case {
    uint32_t status;
    bool fails;
  } cases[] = {
      {qvst_make(63, 53), false}, {0xFFC00000u | (63u << 11) | 53u, false},  // whatever bits 22 to 31 hold
      {qvst_make(63, 54), true},  {qvst_make(62, 53), true},
      {qvst_nosel, true},
  };
  for (const Case &c : cases) {
    zuv::test::TestHost t;
    // Stays false when chkobjrc ends the step, because control then never reaches the assignment
    // after it.
    bool returned = false;
    zuv::Step &step = t.run([&] {
      chkobjrc(c.status);
      returned = true;
    });
    EXPECT_EQ(!c.fails, returned) << std::hex << c.status;
    ASSERT_EQ(1u, step.messages().size()) << std::hex << c.status;  // the host's message first
    if (c.fails) {
      // An assert and not an expect, since the next line dereferences the failure and needs one to
      // be there.
      ASSERT_TRUE(step.failed());
      EXPECT_EQ(120, *step.failure());
      EXPECT_EQ(zuv::Severity::error, step.messages()[0].severity);
    } else {
      EXPECT_FALSE(step.failed());
    }
  }
}

// Checks that the arguments arrive unchanged and returns the low 16 bits of the object's address,
// so that the test can tell from the status which object was chosen.
uint32_t direct_entry(void *object, int32_t code, void *a, void *b, uint8_t byte, int32_t value) {
  EXPECT_EQ(5, code);
  EXPECT_EQ(reinterpret_cast<void *>(1), a);
  EXPECT_EQ(reinterpret_cast<void *>(2), b);
  EXPECT_EQ(3, byte);
  EXPECT_EQ(-1, value);
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object) & 0xFFFF);
}

TEST(ObjInvoke, NullOrKernelGoesThroughTheLookupThenTheDefaultObject) {
  zuv::test::TestHost t;
  zuv::InvocableObject thread_object{};
  thread_object.direct = direct_entry;
  zuv::InvocableObject *def = t.host().kernel().default_object();
  // The default object belongs to the host's kernel, so its own entry is kept here and put back at
  // the end of the test.
  const qvdirectentry saved = def->direct;
  def->direct = direct_entry;
  auto low = [](void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) & 0xFFFF); };
  void *a = reinterpret_cast<void *>(1), *b = reinterpret_cast<void *>(2);

  // While a thread object is set it wins over the default one, both for null and for the kernel.
  // Clearing it below makes the default object answer, and also drops the pointer to this local
  // before it goes out of scope.
  zuv::Kernel::set_thread_object(&thread_object);
  EXPECT_EQ(low(&thread_object), objinvoke(nullptr, 5, a, b, 3, -1));
  EXPECT_EQ(low(&thread_object), objinvoke(qrn_kernel, 5, a, b, 3, -1));
  zuv::Kernel::set_thread_object(nullptr);
  EXPECT_EQ(low(def), objinvoke(qrn_kernel, 5, a, b, 3, -1));
  // An object given directly is invoked as it is.
  EXPECT_EQ(low(&thread_object), objinvoke(&thread_object, 5, a, b, 3, -1));

  // With the thread object already cleared, taking the default away too leaves no candidate, and
  // the call must report that and not go through a null object.
  void *saved_default = qrn_kernel->defobject;
  qrn_kernel->defobject = nullptr;
  EXPECT_EQ(qvst_noobj, objinvoke(nullptr, 5, a, b, 3, -1));
  qrn_kernel->defobject = saved_default;
  def->direct = saved;
}

struct ControlCall {
  int32_t code = -1;
  // Starts at 1 so that the 0 checked later can only come from hostctl33 clearing its result
  // before the call.
  uint32_t result_before = 1;
  uint32_t flags = 0;
  int count = 0;
};
ControlCall g_control;

// Returns 0 but writes another value through the pointer, which shows that hostctl33 hands on the
// stored result and not the return value.
int32_t record_control(int32_t code, uint32_t *result, uint32_t flags) {
  g_control = ControlCall{code, *result, flags, g_control.count + 1};
  *result = 0xBEEF;
  return 0;
}

TEST(HostCtl33, CallsTheKernelsControlSlotWithCode33AndGivesItsResult) {
  zuv::test::TestHost t;
  const qvk_ctl_fn saved = qrn_kernel->ctl;
  qrn_kernel->ctl = record_control;
  g_control = ControlCall{};
  const uint32_t result = hostctl33();
  // Put back before the checks, so the kernel has its own slot again whatever they find.
  qrn_kernel->ctl = saved;
  EXPECT_EQ(1, g_control.count);
  EXPECT_EQ(33, g_control.code);
  EXPECT_EQ(0u, g_control.result_before);  // cleared before the call
  EXPECT_EQ(0x10000000u, g_control.flags);
  EXPECT_EQ(0xBEEFu, result);
}

// The new status is the larger of the old one and 4: 0 and -1 become 4, while 112 stays.
TEST(Status, AWarningRaisesItToFourAndNeverLowersIt) {
  struct Case {
    int32_t before, after;
  } cases[] = {{0, 4}, {4, 4}, {112, 112}, {-1, 4}};
  for (const Case &c : cases) {
    qrn_state state{};
    state.run.status = c.before;
    qrn_warned(&state);
    EXPECT_EQ(c.after, state.run.status) << c.before;
  }
}

}  // namespace
