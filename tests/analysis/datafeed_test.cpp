// The design library's view of QRNDATA read record by record, as when no block buffer could be
// had: every record in file order, and a file that ends before the group's records ends the
// step rather than handing out the last record again.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "analysis/levelize.h"
#include "base/services.h"
#include "design/record/desctx.h"
#include "host/files.h"
#include "state/group.h"
#include "state/work.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace {

TEST(DataFeed, RecordByRecordReadsEveryRecordAndFailsTheStepOnAShortFile) {
  for (const int held : {4, 2}) {
    SCOPED_TRACE(testing::Message() << held << " records held of 4");
    zuv::test::TestHost host;
    std::vector<double> seen;
    host.run([&] {
      double buffer = 0;
      qrn_work work{};
      work.dataview.length = 8;
      work.dataview.buffer = reinterpret_cast<uint8_t *>(&buffer);
      qvufopen(&work.uf[qrn_uf_data], nullptr);
      for (int i = 0; i < held; ++i) {
        const double v = i + 1;
        qvufwrite(work.uf[qrn_uf_data], &v, 8);
      }
      qvufreset(work.uf[qrn_uf_data], qvuf_rewind);
      qrn_group group{};
      group.nused = 4;  // no block reader: group.datablocks stays null
      qrn_datafeed feed{nullptr, nullptr, &work, &group, nullptr};
      zdesctx ctx{};
      ctx.owner = &feed;
      while (qrn_data_next(&ctx) == 1) seen.push_back(buffer);
    });
    if (held == 4) {
      EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), seen);
      EXPECT_FALSE(host.last_step().failed()) << host.messages();
    } else {
      EXPECT_EQ((std::vector<double>{1, 2}), seen);
      EXPECT_EQ(std::optional<int32_t>(1012), host.last_step().failure());
      EXPECT_NE(std::string::npos, host.messages().find("a work file holds fewer records than its pass reads"))
          << host.messages();
    }
  }
}

}  // namespace
