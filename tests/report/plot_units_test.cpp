// The units the distribution plots walk, read from QRNVOUT: every record in file order, and a
// file that ends before the records the walk reads ends the step as a failed utility file
// after the records that were there, whether the host hands the records out in place or not.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/services.h"
#include "host/files.h"
#include "report/plotunits.h"
#include "state/workrec.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace {

// QRNVOUT records of one statistic slot whose frequency is i + 1.
std::vector<double> record(const qrn_reclayout &l, int i) {
  std::vector<double> r(l.length / 8, 0.0);
  r[qrn_vout_freq] = i + 1;
  return r;
}

TEST(PlotUnits, AWalkReadsEveryRecordAndFailsTheStepOnAShortFile) {
  for (const int held : {5, 3}) {
    SCOPED_TRACE(testing::Message() << held << " records held of 5");
    zuv::test::TestHost host;
    std::vector<double> seen;
    host.run([&] {
      qrn_reccounts counts{};
      counts.nstat = 1;
      counts.voutslots = qrn_vout_fixed;
      qrn_reclayout layout;
      qrn_vout_layout(&counts, &layout);
      std::vector<uint8_t> buffer(layout.length);
      qrn_work work{};
      qrn_view_bind(&work.voutview, &layout, buffer.data());
      qvufopen(&work.uf[qrn_uf_vout], nullptr);
      for (int i = 0; i < held; ++i) qvufwrite(work.uf[qrn_uf_vout], record(layout, i).data(), layout.length);
      qrn_group group{};
      group.nused = 5;
      qrn_plot::walk_vout(&work, &group, 0, [&](const qrn_plot::unit &u) { seen.push_back(u.freq); });
    });
    if (held == 5) {
      EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5}), seen);
      EXPECT_FALSE(host.last_step().failed()) << host.messages();
    } else {
      EXPECT_EQ((std::vector<double>{1, 2, 3}), seen);
      EXPECT_EQ(std::optional<int32_t>(1012), host.last_step().failure());
      EXPECT_NE(std::string::npos, host.messages().find("a work file holds fewer records than its pass reads"))
          << host.messages();
    }
  }
}

}  // namespace
