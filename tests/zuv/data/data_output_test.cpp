// Output data sets: copied and new variables, the sequential write, labels that read back,
// name clashes, and the rule that a partly written data set never replaces an existing one.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/services.h"
#include "host/missing.h"
#include "tests/zuv/data/data_support.h"
#include "zuv/data/status.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::Dataset;
using zuv::test::DataHost;
using zuv::test::open_or_fail;

// Runs output steps through the calls a module makes: prepare_output gives a handle, qvdsdefine
// opens a definition on it, qvdscopyvar and qvdsaddvar fill it in column order, and qvdscreate
// completes it. Each row is then gathered by qvmapput and sent with a qvreq_write request. Added
// variables are tied to the address of a local, so the tests assign that local before qvmapput.
// Results are checked once the step is over, in the CSV text of the WORK folder and the step's
// messages, and in places by a second step that reads the data set back.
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
  // The label travels as a two-byte length followed by text, here padded with blanks to 256 bytes.
  // The 13 is the length of "Scored people" and has to change with it.
  char label[2 + 256];
  std::memset(label, ' ', sizeof label);
  const uint16_t n = 13;
  std::memcpy(label, &n, 2);
  std::memcpy(label + 2, "Scored people", 13);
  qvdsinfo(out, qvdsinfo_setlabel, label);
  void *def = nullptr;
  // Four variables: the two copied ones plus the two added below.
  ASSERT_EQ(0, qvdsdefine(out, 4, 0, &def));
  const int32_t keep[] = {1, 2};
  for (int32_t v : keep) EXPECT_EQ(0, qvdscopyvar(def, in, &v, 1, 0));
  // The definition keeps the addresses of these two, so they have to outlive the write loop.
  double ps = 0, weight = 0;
  // The copied variable is called name, so adding NAME clashes although the letter case differs.
  qvvardesc dps = new_variable(clash ? "NAME" : "_PS_", "Propensity score");
  qvvardesc dw = new_variable("weight", "");
  const int32_t added = qvdsaddvar(def, &dps, 0, &ps, 0, 0, 0);
  // The clash comes back from the call that adds the second name; the next qvdsaddvar still
  // returns 0, and the function goes on through the same calls as in the good case.
  EXPECT_EQ(clash ? zuv::status::data_clash : 0, added);
  EXPECT_EQ(0, qvdsaddvar(def, &dw, 0, &weight, 0, 0, 0));
  qvdscreate(def);
  qvdsreqblk read{};
  read.dataset = in;
  read.code = qvreq_next;
  // The end of the data is status 0 with a null obs, so both have to be tested.
  while (qvdsreq(&read) == 0 && read.obs != nullptr) {
    double id;
    qvgetnum(in, 1, &id);
    ps = id / 10;
    // Bob's row (id 2) gets .A and the others a plain missing value, which shows that the kind of
    // missing value survives the file.
    weight = id == 2 ? missing_value(missing_letter_code('A')) : standard_missing();
    // Reads ps and weight through their addresses and id and name from the current observation of
    // the input, so it has to come after the read and the assignments and before the write.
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
  // The third name has its quotes doubled in the file and the fourth keeps its leading blanks.
  // _PS_ is id / 10, so id 3 gives 0.3.
  EXPECT_EQ("id,name,_PS_,weight\n1,Ann,0.1,.\n2,Bob,0.2,.A\n3,\"Cy \"\"C\"\" D\",0.3,.\n4,  Di,0.4,.\n5,Ed,0.5,.\n",
            t.work.read("out.csv"));
  t.run([] {
    std::string why;
    Dataset *back = zuv::data::default_input(&why);  // the data set created last
    ASSERT_NE(nullptr, back) << why;
    EXPECT_EQ("WORK.OUT", back->display_name());
    EXPECT_EQ("Scored people", back->label);
    qvvardesc *d = nullptr;
    // Variables are numbered from 1 in the order they were defined: id, name, _PS_, weight.
    qvvarinfo(back, 3, &d);
    // The text is taken by its stated length, with no reliance on a terminating zero.
    EXPECT_EQ("Propensity score", std::string(d->label, static_cast<size_t>(d->labellen)));
    qvvarinfo(back, 2, &d);
    // Type and length have to come back with the copied variable, as the CSV text itself carries
    // neither.
    EXPECT_EQ(qvvar_char, d->type);
    EXPECT_EQ(8, d->length);
    EXPECT_EQ(5, qvdsinfo(back, qvdsinfo_nobs, nullptr));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

// Whole numbers are written in plain digits, every other value in the shortest text that reads
// back to it; each value of the table reads back bit for bit from the written data set.
TEST(OutputDataSets, ARowPutBeforeTheSourcesFirstReadHoldsMissingValuesAndBlanks) {
  DataHost t;
  t.run([] {
    Dataset *in = open_or_fail("STUDY", "PEOPLE");
    std::string why;
    Dataset *out = zuv::data::prepare_output("WORK", "OUT", &why);
    ASSERT_NE(nullptr, out) << why;
    void *def = nullptr;
    ASSERT_EQ(0, qvdsdefine(out, 3, 0, &def));
    const int32_t keep[] = {1, 2};  // side by side in the source and in the row
    for (int32_t v : keep) EXPECT_EQ(0, qvdscopyvar(def, in, &v, 1, 0));
    // This starting value matters: the first row is written before ps is assigned again.
    double ps = 0;
    qvvardesc dps = new_variable("_PS_", "");
    EXPECT_EQ(0, qvdsaddvar(def, &dps, 0, &ps, 0, 0, 0));
    qvdscreate(def);
    qvdsreqblk write{};
    write.dataset = out;
    write.code = qvreq_write;
    // The input has no current observation yet, so the copied id becomes missing and name blank,
    // while ps supplies its own 0. The row is .,"",0 in the file.
    qvmapput(def, nullptr);
    EXPECT_EQ(0, qvdsreq(&write));
    qvdsreqblk read{};
    read.dataset = in;
    read.code = qvreq_next;
    ASSERT_EQ(0, qvdsreq(&read));
    ps = 0.1;
    // The same definition now finds Ann's observation, so the copied fields change without being
    // mapped again.
    qvmapput(def, nullptr);
    EXPECT_EQ(0, qvdsreq(&write));
  });
  ASSERT_FALSE(t.last_step().failed()) << t.messages();
  EXPECT_EQ("id,name,_PS_\n.,\"\",0\n1,Ann,0.1\n", t.work.read("out.csv"));
}

TEST(OutputDataSets, NumbersAreWrittenPlainOrShortestAndReadBackBitEqual) {
  // This is 2 to the power 53. Doubles above it are 2 apart, so two53 + 2 is the next one and has
  // to keep its last digit.
  const double two53 = 9007199254740992.0;
  const std::vector<std::pair<double, std::string>> table = {{1e5, "100000"},
                                                             {1e15, "1000000000000000"},
                                                             {two53, "9007199254740992"},
                                                             {two53 + 2, "9007199254740994"},
                                                             {1e16, "1e+16"},
                                                             {1e22, "1e+22"},
                                                             {-0.0, "-0"},
                                                             {-42, "-42"},
                                                             {0.1, "0.1"},
                                                             {1.0 / 3, "0.3333333333333333"},
                                                             {5e-324, "5e-324"},
                                                             {DBL_MAX, "1.7976931348623157e+308"},
                                                             {standard_missing(), "."},
                                                             {missing_value(qvmiss_underscore), "._"},
                                                             {missing_value(missing_letter_code('Q')), ".Q"}};
  DataHost t;
  t.run([&] {
    std::string why;
    Dataset *out = zuv::data::prepare_output("WORK", "NUMS", &why);
    ASSERT_NE(nullptr, out) << why;
    void *def = nullptr;
    ASSERT_EQ(0, qvdsdefine(out, 1, 0, &def));
    double x = 0;
    qvvardesc dx = new_variable("x", "");
    ASSERT_EQ(0, qvdsaddvar(def, &dx, 0, &x, 0, 0, 0));
    qvdscreate(def);
    for (const auto &row : table) {
      x = row.first;
      qvmapput(def, nullptr);
      qvdsreqblk write{};
      write.dataset = out;
      write.code = qvreq_write;
      ASSERT_EQ(0, qvdsreq(&write));
    }
  });
  ASSERT_FALSE(t.last_step().failed()) << t.messages();
  // A header line, then one line for each table entry in table order.
  std::string expected = "x\n";
  for (const auto &row : table) expected += row.second + "\n";
  EXPECT_EQ(expected, t.work.read("nums.csv"));
  t.run([&] {
    Dataset *back = open_or_fail("WORK", "NUMS");
    qvdsreqblk read{};
    read.dataset = back;
    read.code = qvreq_next;
    size_t i = 0;
    while (qvdsreq(&read) == 0 && read.obs != nullptr) {
      // Keeps a surplus row from indexing past the table.
      ASSERT_LT(i, table.size());
      double value = 0;
      qvgetnum(back, 1, &value);
      uint64_t want, got;
      // The bits are compared because == would accept 0.0 where -0.0 was written.
      std::memcpy(&want, &table[i].first, sizeof want);
      std::memcpy(&got, &value, sizeof got);
      EXPECT_EQ(want, got) << table[i].second;
      ++i;
    }
    // Catches a file with too few rows, which the loop alone would let pass.
    EXPECT_EQ(table.size(), i);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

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
  // The one file expected is the out.csv put there before the step.
  for (const auto &e : std::filesystem::directory_iterator(t.work.path())) files += e.is_regular_file();
  EXPECT_EQ(1, files);
}

TEST(OutputDataSets, AStepThatFailsLeavesTheExistingDataSetAsItWas) {
  DataHost t;
  t.work.write("out.csv", "old\n1\n");
  t.run([] {
    write_people();
    // The rows are already written without error here, so it is the failure of the step that keeps
    // them from replacing the old file.
    qvfail(3000, 0);
  });
  EXPECT_TRUE(t.last_step().failed());
  EXPECT_EQ("old\n1\n", t.work.read("out.csv"));
  // A failed step does not become the source of the last data set name either.
  EXPECT_EQ("", t.session().last_dataset());
}

TEST(OutputDataSets, DefinitionsRefuseWhatTheyCannotTake) {
  DataHost t;
  t.run([] {
    Dataset *in = open_or_fail("STUDY", "PEOPLE");
    void *def = nullptr;
    EXPECT_EQ(zuv::status::data_definition, qvdsdefine(in, 2, 0, &def));  // not an output
    Dataset *out = zuv::data::prepare_output("WORK", "X", nullptr);
    ASSERT_EQ(0, qvdsdefine(out, 1, 0, &def));
    double slot = 0;
    // The blank inside the name is what makes it invalid.
    qvvardesc bad = new_variable("two words", "");
    EXPECT_EQ(zuv::status::data_variable, qvdsaddvar(def, &bad, 0, &slot, 0, 0, 0));
    // Writing through a failed definition reports a status the caller can pass on.
    qvdsreqblk write{};
    write.dataset = out;
    write.code = qvreq_write;
    EXPECT_EQ(zuv::status::data_definition, qvdsreq(&write));
  });
  // The step counts as failed even though the lambda neither calls qvfail nor hands a status on.
  EXPECT_TRUE(t.last_step().failed());
  EXPECT_NE(std::string::npos, t.messages().find("'two words' is not a valid variable name"));
}

}  // namespace
