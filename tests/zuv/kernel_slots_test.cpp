// The kernel object's slots as the module reaches them through the host record.
#include <gtest/gtest.h>

#include "frame/globals.h"
#include "tests/support/test_host.h"

namespace {

using zuv::test::TestHost;

TEST(KernelSlots, ServicesTheHostLacksAnswerAsAbsent) {
  TestHost t;
  t.run([&] {
    qvkernel *k = qrn_host->kernel;
    ASSERT_NE(nullptr, k);
    const unsigned char zero32[32] = {};
    EXPECT_EQ(nullptr, k->poolobj(k, zero32, 0, 0));
    unsigned char desc[64] = {};
    EXPECT_EQ(nullptr, k->pool(k, desc, k->parentpool, 0));
    const uint32_t flags = 0;
    EXPECT_EQ(nullptr, k->namedpool(k, &flags, 0, "Levelize pool"));
    EXPECT_EQ(nullptr, k->worker(k, zero32, 0, 0));
    // The name is UTF-16 and its length is passed separately, counted without the terminator: 14
    // units here.
    const char16_t unknown[] = u"qvnosuchmodule";
    EXPECT_EQ(nullptr, k->load(k, unknown, 14, nullptr));
    qvencoding *enc = k->encoding;
    // A failed ASSERT returns only from the lambda, so it skips the remaining checks here but not
    // the one on the step's outcome after run.
    ASSERT_NE(nullptr, enc);
    EXPECT_EQ(nullptr, enc->make_input_transcoder(enc, 0, 0, 0));
    EXPECT_EQ(nullptr, enc->make_result_transcoder(enc, 0, 0, 0));
    // The parent pool is a working pool.
    zpool *parent = k->parentpool;
    ASSERT_NE(nullptr, parent);
    void *block = parent->alloc2(parent, 64, 0);
    ASSERT_NE(nullptr, block);
    // Looks at the last of the 64 bytes, so zero-filling that stopped short of the block's end
    // could be noticed.
    EXPECT_EQ(0, static_cast<unsigned char *>(block)[63]);
    parent->free2(parent, block);
  });
  EXPECT_FALSE(t.last_step().failed());
}

}  // namespace
