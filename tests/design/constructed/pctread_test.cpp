// Type-2 percentiles read by position from a constituent's sorted work file: the knots of a
// whole file, and a file that holds fewer values than the observations counted ends the step
// rather than giving a knot of missing values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/services.h"
#include "design/constructed/pctread.h"
#include "host/files.h"
#include "host/missing.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace {

TEST(PercentileReader, KnotsByPositionAndAShortFileEndsTheStep) {
  for (const int held : {5, 3}) {
    SCOPED_TRACE(testing::Message() << held << " values held of 5");
    zuv::test::TestHost host;
    double median = 0, top = 0;
    host.run([&] {
      void *file = nullptr;
      qvufopen(&file, nullptr);
      for (int i = 0; i < held; ++i) {
        const double v = 10.0 * (i + 1);
        qvufwrite(file, &v, 8);
      }
      zpct::Reader reader{file, 5, false};
      median = reader.knot(0.5);  // t = 2.5: the third value
      top = reader.knot(1.0);     // the last of the five
    });
    EXPECT_EQ(30.0, median);
    if (held == 5) {
      EXPECT_EQ(50.0, top);
      EXPECT_FALSE(host.last_step().failed()) << host.messages();
    } else {
      EXPECT_EQ(std::optional<int32_t>(1012), host.last_step().failure());
      EXPECT_NE(std::string::npos, host.messages().find("a work file holds fewer records than its pass reads"))
          << host.messages();
    }
  }
}

}  // namespace
