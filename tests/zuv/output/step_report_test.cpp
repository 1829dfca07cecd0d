// The step record of output.json keeps any message text writable as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/services.h"
#include "tests/support/test_host.h"
#include "zuv/output/step_report.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/step.h"

namespace {

// Puts two bytes that cannot occur in UTF-8 into a message and a lone lead byte into the program
// name. The JSON library's default dump() throws on invalid UTF-8, so both texts must be repaired
// before it runs.
TEST(StepReport, MessageTextsWithInvalidUtf8StillMakeARecord) {
  zuv::test::TestHost t;
  t.host().catalog().add("9902", "1 NOTE Level %1s is not in the data.\n");
  t.run([] { qvmsg(9902, 1, 3, "a\xff\xfe"); });
  std::vector<zuv::StepReport> reports{zuv::report_step(t.last_step())};
  std::string json;
  ASSERT_NO_THROW(json = zuv::program_record("p\xc3.zuv", reports).dump());
  const auto back = nlohmann::json::parse(json);
  // Each bad byte becomes its own U+FFFD: two bytes in, two EF BF BD sequences out.
  EXPECT_EQ("Level a\xef\xbf\xbd\xef\xbf\xbd is not in the data.",
            back["steps"][0]["messages"][0]["text"].get<std::string>());
}

}  // namespace
