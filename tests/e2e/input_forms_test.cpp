// Forms that real files have: a UTF-8 byte-order mark at the start of a program or a CSV file,
// numbers too small for a double, and empty statements. Each runs as the plain form does.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/run_zuv.h"
#include "tests/support/text_files.h"
#include "zuv/data/number_text.h"

namespace input_forms_test {

namespace {

using zuv::test::has;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kStep = "proc quarnel data=study.obs; class t; psmodel t = x;\n";

TEST(InputForms, ProgramsAndDataThatRunAsTheirPlainForm) {
  struct Case {
    std::string what, program, csv;
  } cases[] = {
      {"plain", "libname study 'data';\n" + kStep, "t,x\n1,2\n0,3\n1,4\n0,1\n"},
      {"program with a byte-order mark", kBom + "libname study 'data';\n" + kStep, "t,x\n1,2\n0,3\n1,4\n0,1\n"},
      {"CSV with a byte-order mark", "libname study 'data';\n" + kStep, kBom + "t,x\n1,2\n0,3\n1,4\n0,1\n"},
      // y stays numeric: as text ASSESS could not take it.
      {"underflowing numbers",
       "libname study 'data';\nproc quarnel data=study.obs; class t; psmodel t = x; assess var=(y);\n",
       "t,x,y\n1,2,5\n0,3,1e-400\n1,4,-2e-999\n0,1,4.9e-324\n"},
      {"empty statements",
       ";\nlibname study 'data';;\n;;\nproc quarnel data=study.obs;; class t; ;psmodel t = x;;\n;\n",
       "t,x\n1,2\n0,3\n1,4\n0,1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto run = zuv::test::run_zuv(c.program, {}, {{"data/obs.csv", c.csv}});
    EXPECT_EQ(0, run.exit_status) << run.log;
    EXPECT_FALSE(has(run.log, "ERROR")) << run.log;
    EXPECT_TRUE(has(run.log, "NOTE: Library STUDY is the folder")) << run.log;
    ASSERT_TRUE(run.record.is_object());
    ASSERT_EQ(1u, run.record["steps"].size());
    EXPECT_EQ(0, run.record["steps"][0]["status"]);
  }
}

TEST(InputForms, NumbersInDataFilesReadAsTheNearestDouble) {
  struct Case {
    const char *text;
    bool number;
    double value;
  } cases[] = {
      {"1e-400", true, 0.0},
      {"-1e-400", true, -0.0},
      {"4.9e-324", true, 4.9e-324},
      {"2.5e-320", true, 2.5e-320},
      {"1e400", false, 0},
      {"-1e999", false, 0},
      {"1.7976931348623157e308", true, 1.7976931348623157e308},
      {"12", true, 12},
      {"1e-400x", false, 0},
      // One sign at most.
      {"+5", true, 5},
      {"-5", true, -5},
      {"+-5", false, 0},
      {"-+5", false, 0},
      {"+-0.5e1", false, 0},
      {"++5", false, 0},
      {"--5", false, 0},
      {"+.5", true, 0.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = zuv::parse_numeric(c.text);
    ASSERT_EQ(c.number, v.has_value());
    if (c.number) {
      EXPECT_EQ(c.value, *v);
      EXPECT_EQ(std::signbit(c.value), std::signbit(*v));
    }
  }
}

}  // namespace

}  // namespace input_forms_test
