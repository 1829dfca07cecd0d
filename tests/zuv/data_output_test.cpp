// Output data sets: copied and new variables, the sequential write, labels that read back,
// name clashes, and the rule that a partly written data set never replaces an existing one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "frame/services.h"
#include "host/missing.h"
#include "tests/zuv/data_support.h"
#include "zuv/data/status.h"

namespace {

using zuv::Dataset;
using zuv::test::DataHost;
using zuv::test::open_or_fail;

// The descriptor points at the caller's name and label, so both must outlive its use; the literals
// passed here do. Lengths travel beside the pointers, and qvvarinit runs first so that it cannot
// overwrite the fields set after it.
qvvardesc new_variable(const char *name, const char *label) {
  qvvardesc d;
  qvvarinit(&d);
  d.name = name;
  d.namelen = static_cast<int16_t>(std::strlen(name));
  d.label = label;
  d.labellen = static_cast<int16_t>(std::strlen(label));
  d.length = 8;
  d.charlen = 0;
  d.type = qvvar_num;
  return d;
}

// Writes WORK.OUT: id and name of STUDY.PEOPLE, then PS = id / 10 and a missing weight.
void write_people(bool clash = false) {
  Dataset *in = open_or_fail("STUDY", "PEOPLE");
  std::string why;
  Dataset *out = zuv::data::prepare_output("WORK", "OUT", &why);
  ASSERT_NE(nullptr, out) << why;
  // The label block is a two-byte length followed by 256 characters padded with blanks. The 13
  // counts the letters and the blank of "Scored people" and must change with the text.
  char label[2 + 256];
  std::memset(label, ' ', sizeof label);
  const uint16_t n = 13;
  std::memcpy(label, &n, 2);
  std::memcpy(label + 2, "Scored people", 13);
  qvdsinfo(out, qvdsinfo_setlabel, label);
  void *def = nullptr;
  ASSERT_EQ(0, qvdsdefine(out, 4, 0, &def));
  // Positions count from 1: these are id and name, which with the two added variables make the
  // four given to qvdsdefine.
  const int32_t keep[] = {1, 2};
  for (int32_t v : keep) EXPECT_EQ(0, qvdscopyvar(def, in, &v, 1, 0));
  // The definition is given the addresses of these two variables, so they must live until the last
  // qvmapput, and each pass has to set them before that call.
  double ps = 0, weight = 0;
  // NAME clashes with the copied variable name although the case differs.
  qvvardesc dps = new_variable(clash ? "NAME" : "_PS_", "Propensity score");
  qvvardesc dw = new_variable("weight", "");
  const int32_t added = qvdsaddvar(def, &dps, 0, &ps, 0, 0, 0);
  EXPECT_EQ(clash ? zuv::status::data_clash : 0, added);
  EXPECT_EQ(0, qvdsaddvar(def, &dw, 0, &weight, 0, 0, 0));
  qvdscreate(def);
  qvdsreqblk read{};
  read.dataset = in;
  read.code = qvreq_next;
  while (qvdsreq(&read) == 0 && read.obs != nullptr) {
    double id;
    qvgetnum(in, 1, &id);
    ps = id / 10;
    weight = id == 2 ? missing_value(missing_letter_code('A')) : standard_missing();
    // The row is gathered from the input and the two variables first, and only then written; the
    // other way round, the write would come before this row's values.
    qvmapput(def, nullptr);
    qvdsreqblk write{};
    write.dataset = out;
    write.code = qvreq_write;
    const int32_t st = qvdsreq(&write);
    if (st != 0) qvdsstatus(&write, st, 4);
  }
}

TEST(OutputDataSets, WrittenWithLabelsAndReadBackAsTheyWere) {
  DataHost t;
  t.run([] { write_people(); });
  ASSERT_FALSE(t.last_step().failed()) << t.messages();
  EXPECT_NE(std::string::npos, t.messages().find("NOTE: Data set WORK.OUT has 5 observations and 4 variables."));
  EXPECT_EQ("WORK.OUT", t.session().last_dataset());
  // Expected text covers the awkward values: quotes inside a name are doubled and the field
  // quoted, leading blanks stay, and the special missing value of id 2 is .A where the others are
  // a plain period. The labels are not in this text, so they are checked separately below.
  EXPECT_EQ("id,name,_PS_,weight\n1,Ann,0.1,.\n2,Bob,0.2,.A\n3,\"Cy \"\"C\"\" D\",0.3,.\n4,  Di,0.4,.\n5,Ed,0.5,.\n",
            t.work.read("out.csv"));
  t.run([] {
    std::string why;
    Dataset *back = zuv::data::default_input(&why);  // the data set created last
    ASSERT_NE(nullptr, back) << why;
    EXPECT_EQ("WORK.OUT", back->display_name());
    EXPECT_EQ("Scored people", back->label);
    qvvardesc *d = nullptr;
    qvvarinfo(back, 3, &d);
    // Built from pointer and length, so the check does not depend on a terminating NUL.
    EXPECT_EQ("Propensity score", std::string(d->label, static_cast<size_t>(d->labellen)));
    qvvarinfo(back, 2, &d);
    EXPECT_EQ(qvvar_char, d->type);
    EXPECT_EQ(8, d->length);
    EXPECT_EQ(5, qvdsinfo(back, qvdsinfo_nobs, nullptr));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

// The clash is found while the variables are being defined, and the old file must still be there,
// byte for byte, after the step ends.
TEST(OutputDataSets, ANameClashIsAnErrorAndNothingReplacesTheExistingDataSet) {
  DataHost t;
  t.work.write("out.csv", "old\n1\n");
  t.run([] { write_people(true); });
  EXPECT_TRUE(t.last_step().failed());
  EXPECT_NE(std::string::npos, t.messages().find("Data set WORK.OUT cannot have two variables named NAME."));
  EXPECT_NE(std::string::npos, t.messages().find("Data set WORK.OUT was not written"));
  EXPECT_EQ("old\n1\n", t.work.read("out.csv"));
  // No temporary file is left behind.
  int files = 0;
  // Each regular file adds one, so out.csv alone gives 1 and a leftover would give 2.
  for (const auto &e : std::filesystem::directory_iterator(t.work.path)) files += e.is_regular_file();
  EXPECT_EQ(1, files);
}

// All rows are written before qvfail ends the step in error, so finishing the writes is not enough
// to replace the file: the step must succeed too. The session's last data set also stays empty.
TEST(OutputDataSets, AStepThatFailsLeavesTheExistingDataSetAsItWas) {
  DataHost t;
  t.work.write("out.csv", "old\n1\n");
  t.run([] {
    write_people();
    qvfail(3000, 0);
  });
  EXPECT_TRUE(t.last_step().failed());
  EXPECT_EQ("old\n1\n", t.work.read("out.csv"));
  EXPECT_EQ("", t.session().last_dataset());
}

TEST(OutputDataSets, DefinitionsRefuseWhatTheyCannotTake) {
  DataHost t;
  t.run([] {
    Dataset *in = open_or_fail("STUDY", "PEOPLE");
    void *def = nullptr;
    EXPECT_EQ(zuv::status::data_definition, qvdsdefine(in, 2, 0, &def));  // not an output
    Dataset *out = zuv::data::prepare_output("WORK", "X", nullptr);
    // Room for one variable, which is then refused for the blank in its name.
    ASSERT_EQ(0, qvdsdefine(out, 1, 0, &def));
    double slot = 0;
    qvvardesc bad = new_variable("two words", "");
    EXPECT_EQ(zuv::status::data_variable, qvdsaddvar(def, &bad, 0, &slot, 0, 0, 0));
    // Writing through a failed definition reports a status the caller can pass on.
    qvdsreqblk write{};
    write.dataset = out;
    write.code = qvreq_write;
    EXPECT_EQ(zuv::status::data_definition, qvdsreq(&write));
  });
  // The calls above only return statuses and nothing here calls qvfail, yet the step must end as
  // failed.
  EXPECT_TRUE(t.last_step().failed());
  EXPECT_NE(std::string::npos, t.messages().find("'two words' is not a valid variable name"));
}

}  // namespace
