// The module globals and the service stubs, with the module linked into the test.
#include <gtest/gtest.h>

#include "base/globals.h"
#include "base/services.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/host.h"

extern "C" qvimageinfo *mcn_main(qvhost *host, void *module_handle);

namespace {

TEST(ServiceStubs, EveryCallSetsItsModulesFlagByte) {
  zuv::test::TestHost t;
  qvhost *rec = t.host().record();
  t.run([&] {
    // Module 0 sets byte 0, module 329 byte 329; the flag is set again on every call.
    for (int round = 0; round < 2; ++round) {
      // Cleared in each round, since a flag left from the first would hide a stub that sets it
      // only once.
      std::fill(rec->used, rec->used + qvmodule_limit, uint8_t{0});
      (void)qvclockms();
      EXPECT_EQ(1, rec->used[qvmod_core]);
      (void)qvstr("abc", 3);
      EXPECT_EQ(1, rec->used[qvmod_string]);
      int set = 0;
      for (int m = 0; m < qvmodule_limit; ++m) set += rec->used[m];
      // Exactly two bytes, one for each service called, so no stub touched another module's flag.
      EXPECT_EQ(2, set);
    }
  });
}

TEST(ServiceStubs, PrintfLikeServicesGetTheirArgumentsUntouched) {
  zuv::test::TestHost t;
  t.run([] {
    char buf[64];
    // In standard printf the 3 would be a minimum width and abcdef would come out whole; the
    // host's service cuts the text to three characters. That makes 2 + 1 + 1 + 1 + 3 + 1 + 3 = 12.
    const int n = qvsnprintf(buf, sizeof buf, "%d-%s-%g-%*s", 42, "x", 2.5, 3, "abcdef");
    EXPECT_STREQ("42-x-2.5-abc", buf);
    EXPECT_EQ(12, n);
  });
}

TEST(ModuleGlobals, McnMainKeepsTheHostAndASecondCallOverwrites) {
  zuv::test::TestHost t;
  qvhost *rec = t.host().record();
  int handle_a = 0, handle_b = 0;
  qvimageinfo *info = mcn_main(rec, &handle_a);
  EXPECT_EQ(rec, qrn_host);
  EXPECT_EQ(&handle_a, qrn_modhandle);
  EXPECT_EQ(rec->kernel, qrn_kernel);
  EXPECT_EQ(*rec->info->word, qrn_hostword);
  // The second call returns the same image information as the first and only the handle changes.
  EXPECT_EQ(info, mcn_main(rec, &handle_b));
  EXPECT_EQ(&handle_b, qrn_modhandle);
}

}  // namespace
