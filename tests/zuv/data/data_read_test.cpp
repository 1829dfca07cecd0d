// Reading data sets: BY groups (DESCENDING, NOTSORTED, out of order), request blocks,
// rewinding a group, value getters, record maps, information items and descriptors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/services.h"
#include "host/failure.h"
#include "tests/zuv/data/data_support.h"
#include "zuv/data/status.h"
#include "zuv/output/by_values.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::ByKey;
using zuv::Dataset;
using zuv::test::DataHost;
using zuv::test::open_or_fail;

// Reads data sets through the calls a module makes. A handle from open_or_fail may get BY
// variables from attach_by; qvnextby then moves to the next group and qvdsreq to the next
// observation within it, after which the getters or a record map take values from that current
// observation. Here var turns a name into the variable number those calls want, giving 0 for an
// unknown name, and groups gathers x group by group. Values are checked inside the step, failure
// and messages after it, since some errors end the step and cut the lambda short.
int32_t var(Dataset *ds, const char *name) {
  int32_t n = 0;
  qvvarfind(ds, name, static_cast<int32_t>(std::strlen(name)), &n, 0);
  return n;
}

// The x values of every BY group, group by group.
std::vector<std::vector<double>> groups(Dataset *ds) {
  std::vector<std::vector<double>> out;
  const int32_t x = var(ds, "x");
  while (qvnextby(ds) > 0) {
    out.emplace_back();
    // A new zeroed block for each group, so that nread starts from 0 and can be compared with the
    // size of that group.
    qvdsreqblk req{};
    req.dataset = ds;
    req.code = qvreq_next;
    // Without qvreq_countreads nread would stay 0.
    req.flags = qvreq_sequential | qvreq_countreads;
    // The end of the group comes as status 0 with a null obs; qvnextby is then needed to go on.
    while (qvdsreq(&req) == 0 && req.obs != nullptr) {
      double v;
      qvgetnum(ds, x, &v);
      out.back().push_back(v);
    }
    EXPECT_EQ(static_cast<int64_t>(out.back().size()), req.nread);
  }
  return out;
}

using Groups = std::vector<std::vector<double>>;

TEST(ByGroups, AscendingAndDescendingVariables) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("STUDY", "BYDESC");
    std::string why;
    // The flag in each pair asks for descending order. Within g = 1 the value of h falls to a at
    // the third observation, so x splits into 10, 11 and 12 before g changes. H finds h because
    // names match in any letter case.
    ASSERT_TRUE(zuv::data::attach_by(*ds, {{var(ds, "g"), false}, {var(ds, "H"), true}}, false, &why)) << why;
    EXPECT_EQ((Groups{{10, 11}, {12}, {13, 14}, {15}}), groups(ds));
    // Without BY the data set is one group.
    Dataset *all = open_or_fail("STUDY", "BYDESC");
    // The BY list given to the first handle does not carry over to this one.
    EXPECT_EQ((Groups{{10, 11, 12, 13, 14, 15}}), groups(all));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(ByGroups, TheCurrentGroupsValuesHeadTheOutput) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("STUDY", "BYDESC");
    zuv::data::attach_by(*ds, {{var(ds, "g"), false}, {var(ds, "h"), true}}, false, nullptr);
    // No group has been entered yet, so there is nothing to head the output with.
    EXPECT_TRUE(zuv::current_by_values().empty());
    qvnextby(ds);
    // The second call reaches the group g = 1, h = a, which holds the single x value 12.
    qvnextby(ds);
    const zuv::ByValues v = zuv::current_by_values();
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ("g", v[0].name);
    EXPECT_EQ(zuv::Cell(1.0), v[0].value);
    EXPECT_EQ("1", v[0].formatted);
    EXPECT_EQ(zuv::Cell(std::string("a")), v[1].value);
    EXPECT_EQ("g=1 h=a", zuv::by_heading(v));
    // Runs past the last group, as the current values are cleared when no group is left.
    while (qvnextby(ds) > 0) {
    }
    EXPECT_TRUE(zuv::current_by_values().empty());
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(ByGroups, NotsortedMakesGroupsOfRunsOfEqualValues) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("STUDY", "RUNS");
    // With NOTSORTED a fall in g just starts a new group. The same data without it are refused at
    // observation 3, where g goes from 2 to 1.
    ASSERT_TRUE(zuv::data::attach_by(*ds, {{var(ds, "g"), false}}, true, nullptr));
    EXPECT_EQ((Groups{{1, 2}, {3, 4}, {5}}), groups(ds));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

// The whole data set is checked before its first group is handed over: no group is read, and
// the one message names the first observation out of order and both values.
TEST(ByGroups, DataOutOfOrderEndTheStepBeforeAnyGroupNamingTheObservationsAndTheirValues) {
  // The message is searched for as part of the log, so a case may leave out its opening words.
  struct Case {
    const char *member;
    bool descending;
    const char *message;
  } cases[] = {
      {"RUNS", false,
       "Data set STUDY.RUNS is not in ascending order of the BY variable g: observation 3 (g=1) comes after "
       "observation 2 (g=2)."},
      {"UNSORTED", false,
       "STUDY.UNSORTED is not in ascending order of the BY variable g: observation 3 (g=1) comes after observation 2 "
       "(g=2)."},
      {"BYDESC", true,
       "STUDY.BYDESC is not in descending order of the BY variable g: observation 4 (g=2) comes after observation 3 "
       "(g=1)."},
  };
  for (const Case &c : cases) {
    // A new host for each case, so that a message of one case cannot satisfy the next.
    DataHost t;
    // Lives outside the lambda because the step is ended in the middle of it.
    int seen = 0;
    t.run([&] {
      Dataset *ds = open_or_fail("STUDY", c.member);
      zuv::data::attach_by(*ds, {{var(ds, "g"), c.descending}}, false, nullptr);
      while (qvnextby(ds) > 0) ++seen;
    });
    EXPECT_TRUE(t.last_step().failed()) << c.member;
    // A step without a failure code yields 0 here and so does not pass for a user error.
    EXPECT_EQ(qvrc_usrerr, t.last_step().failure().value_or(0));  // the user's data, not the host
    EXPECT_NE(std::string::npos, t.messages().find(c.message)) << t.messages();
    EXPECT_EQ(0, seen) << c.member;
    EXPECT_EQ(std::string::npos, t.messages().find("BY group")) << t.messages();
  }
}

TEST(ByGroups, AListWithUnknownOrRepeatedVariablesIsRefused) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("STUDY", "BYDESC");
    std::string why;
    // BYDESC has no ninth variable; the list is checked when it is attached, before anything is
    // read.
    EXPECT_FALSE(zuv::data::attach_by(*ds, {{9, false}}, false, &why));
    EXPECT_NE(std::string::npos, why.find("no variable number 9"));
    // Variable 1 is g. Naming it twice is refused even though the two directions differ.
    EXPECT_FALSE(zuv::data::attach_by(*ds, {{1, false}, {1, true}}, false, &why));
    EXPECT_NE(std::string::npos, why.find("variable g is given twice"));
  });
}

TEST(Reads, RewindingGoesBackToTheStartOfTheCurrentGroup) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("STUDY", "BYDESC");
    // With g alone as BY variable, the group of g = 2 holds the observations with x 13 and 14.
    zuv::data::attach_by(*ds, {{var(ds, "g"), false}}, false, nullptr);
    const int32_t x = var(ds, "x");
    ASSERT_EQ(1, qvnextby(ds));
    ASSERT_EQ(1, qvnextby(ds));  // the group of g = 2
    qvdsreqblk req{};
    req.dataset = ds;  // a zeroed block reads the next observation too
    ASSERT_EQ(0, qvdsreq(&req));
    ASSERT_EQ(0, qvdsreq(&req));
    // The third request finds no observation left in the group, yet its status is still 0.
    ASSERT_EQ(0, qvdsreq(&req));
    EXPECT_EQ(nullptr, req.obs);  // the end of the group
    EXPECT_EQ(0, req.nread);      // counting was not asked for
    // Goes back to the start of the group and not of the data set: the next x is 13, where the
    // data set starts with 10.
    EXPECT_EQ(0, qvdsrewind(ds, 66));
    ASSERT_EQ(0, qvdsreq(&req));
    double v;
    qvgetnum(ds, x, &v);
    EXPECT_EQ(13.0, v);
    // Positioning through a request, and the reader that reports the end as a status.
    qvdsreqblk pos{};
    pos.dataset = ds;
    pos.code = qvreq_start;
    // Does the same as the rewind above, so two observations can be read again before the group
    // ends.
    EXPECT_EQ(0, qvdsreqpos(&pos));
    qvdsreqblk next{};
    next.dataset = ds;
    next.code = qvreq_next;
    EXPECT_EQ(0, qvdsreqread(&next));
    EXPECT_EQ(0, qvdsreqread(&next));
    // Unlike qvdsreq, which returns 0 with a null obs, this call returns a status of its own at
    // the end of the group.
    EXPECT_EQ(zuv::status::data_group_end, qvdsreqread(&next));
    // A position code the call does not know is refused with a status and does not end the step.
    EXPECT_EQ(zuv::status::data_request, qvdsrewind(ds, 1));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(Reads, AGetterWithoutACurrentObservationEndsTheStep) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("STUDY", "BYDESC");
    double v;
    // No qvdsreq came before, so there is no observation to take a value from.
    qvgetnum(ds, 1, &v);
  });
  EXPECT_TRUE(t.last_step().failed());
  EXPECT_NE(std::string::npos, t.messages().find("qvgetnum found no current observation in data set STUDY.BYDESC"));
}

TEST(RecordMaps, MoveNumbersRawTextsAndFormattedTextsIntoTheirPlaces) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("STUDY", "PEOPLE");
    ASSERT_NE(nullptr, ds);
    qvdsprep(ds);
    void *map = nullptr;
    ASSERT_EQ(0, qvmapnew(ds, 4, &map));
    // untouched is not mapped, so it has to keep its 42 through all the rows.
    double age = 0, id = 0, untouched = 42;
    // Fixed-width fields with no terminating zero, which is why the strings below are built with
    // explicit lengths.
    char name[6], group[20];
    qvmapvar(map, var(ds, "id"), 0, &id, 8, qvmap_raw, 0, 0);
    qvmapvar(map, var(ds, "age"), 0, &age, 8, qvmap_num, 0, 0);
    // Six bytes are fewer than some names need: Ann is padded with blanks, while Cy "C" D loses
    // its last two characters.
    qvmapvar(map, var(ds, "name"), 0, name, 6, qvmap_raw, 0, 0);
    qvmapvar(map, var(ds, "group"), 0, group, 20, qvmap_formatted, 0, 0);
    qvmapdone(map);
    // A status word of 1 says that the map was accepted with all its fields.
    EXPECT_EQ(1, qvdsinfo(ds, qvdsinfo_status, nullptr));
    std::vector<std::string> seen;
    qvdsreqblk req{};
    req.dataset = ds;
    req.code = qvreq_next;
    req.flags = qvreq_sequential | qvreq_countreads;
    while (qvdsreq(&req) == 0 && req.obs != nullptr) {
      // A null record will do because each field was given an address of its own.
      qvmapget(map, nullptr);
      // std::to_string prints a double with six decimals, hence 34.000000 for age.
      seen.push_back(std::to_string(static_cast<int>(id)) + "|" + std::to_string(age) + "|" + std::string(name, 6) +
                     "|" + std::string(group, 20));
    }
    EXPECT_EQ(5u, seen.size());
    EXPECT_EQ("1|34.000000|Ann   |Arm A               ", seen[0]);
    EXPECT_EQ("3|41.000000|Cy \"C\"|Arm A               ", seen[2]);
    EXPECT_EQ("5|29.000000|Ed    |Arm A               ", seen[4]);
    EXPECT_EQ(42.0, untouched);
    EXPECT_EQ(5, req.nread);
    qvmapfree(map);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

// Every field as the single-value getters give it, row by row: adjacent numbers into adjacent
// places, a padded text, texts of value labels, and formatted numbers whose values come back
// after others pushed them out of what the map keeps.
TEST(RecordMaps, EveryRowAsTheGettersGiveIt) {
  DataHost t;
  std::string csv = "a,b,g,x,y\n";
  for (int i = 0; i < 60; ++i) {
    // Takes 13 different values in turn, so a value of a returns 13 rows later, after 12 others
    // have been formatted.
    const int k = i * 37 % 13;
    // Row 59, the last, has k = 59 * 37 % 13 = 12, so it reads 12,59,B,12.2,0. b is missing in
    // every seventh row and y in every fifth.
    csv += std::to_string(k) + "," + (i % 7 == 0 ? "." : std::to_string(i)) + "," + "AB"[i % 2] + "," +
           std::to_string(k) + "." + std::to_string(i % 3) + "," + (i % 5 == 0 ? "." : std::to_string(k % 2)) + "\n";
  }
  t.work.write("reps.csv", csv);
  // GROUPF has no text for B, so a formatted B shows as itself, while A becomes Arm A.
  t.work.write("formats.json", R"({"YESNO": {"1": "Yes", "0": "No"}, "$GROUPF": {"A": "Arm A"}})");
  t.work.write("reps.json", R"({"variables": {"g": {"type": "char", "length": 1, "format": "$GROUPF."},
                                              "x": {"format": "6.2"}, "y": {"format": "YESNO."}}})");
  t.run([] {
    Dataset *ds = open_or_fail("WORK", "REPS");
    ASSERT_NE(nullptr, ds);
    qvdsprep(ds);
    const int32_t a = var(ds, "a"), b = var(ds, "b"), g = var(ds, "g"), x = var(ds, "x"), y = var(ds, "y");
    void *map = nullptr;
    ASSERT_EQ(0, qvmapnew(ds, 7, &map));
    double ab[2];
    // The fields take 4 + 7 + 6 + 12 + 5 = 34 bytes; the last six belong to no field and have to
    // stay untouched.
    char record[40];
    // The two numbers go to their own addresses. The fields below pass a null address and an
    // offset instead, which places them in the record handed to qvmapget.
    qvmapvar(map, a, 0, &ab[0], 8, qvmap_raw, 0, 0);
    qvmapvar(map, b, 0, &ab[1], 8, qvmap_num, 0, 0);
    // g is mapped twice, once raw and once formatted, at separate offsets.
    qvmapvar(map, g, 0, nullptr, 4, qvmap_raw, 0, 0);
    qvmapvar(map, g, 4, nullptr, 7, qvmap_formatted, 0, 0);
    qvmapvar(map, x, 11, nullptr, 6, qvmap_formatted, 0, 0);
    qvmapvar(map, a, 17, nullptr, 12, qvmap_formatted, 0, 0);
    qvmapvar(map, y, 29, nullptr, 5, qvmap_formatted, 0, 0);
    qvmapdone(map);
    qvdsreqblk req{};
    req.dataset = ds;
    req.code = qvreq_next;
    int rows = 0;
    while (qvdsreq(&req) == 0 && req.obs != nullptr) {
      // Refilled for each row, so that a byte the map fails to write shows as # and not as text
      // left from the row before.
      std::memset(record, '#', sizeof record);
      qvmapget(map, record);
      double va, vb;
      qvgetnum(ds, a, &va);
      qvgetnum(ds, b, &vb);
      // Compared as bytes, which holds missing values to the same exact match as ordinary numbers.
      EXPECT_EQ(0, std::memcmp(&va, &ab[0], 8)) << "row " << rows;
      EXPECT_EQ(0, std::memcmp(&vb, &ab[1], 8)) << "row " << rows;
      char want[40];
      std::memset(want, '#', sizeof want);
      // The offsets and widths from here on have to be the ones given to qvmapvar, or the two
      // records cannot agree.
      qvgetchar(ds, g, 4, want);
      qvgetfmt(ds, g, 7, want + 4);
      qvgetfmt(ds, x, 6, want + 11);
      qvgetfmt(ds, a, 12, want + 17);
      qvgetfmt(ds, y, 5, want + 29);
      EXPECT_EQ(std::string(want, sizeof want), std::string(record, sizeof record)) << "row " << rows;
      ++rows;
    }
    // Guards against a loop that ends early and so compares too little.
    EXPECT_EQ(60, rows);
    // Spot checks that the getters themselves give what the formats say.
    EXPECT_EQ("B   B       12.20          12No   ######", std::string(record, sizeof record));
    qvmapfree(map);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(RecordMaps, AFieldTheMapCannotTakeShowsInTheStatusWord) {
  struct Case {
    // The variable number, field length and field kind passed to qvmapvar; each case has one of
    // them wrong for PEOPLE.
    int32_t number, length, kind;
    const char *reason;
  } cases[] = {{99, 8, qvmap_num, "there is no variable number 99"},
               {2, 8, qvmap_num, "name is character and has no numeric value"},
               {1, 4, qvmap_raw, "id is numeric and needs a field of 8 bytes, not 4"},
               {1, 8, 3, "id is asked for as kind 3"},
               {2, 0, qvmap_raw, "name has no room in the record"}};
  for (const Case &c : cases) {
    DataHost t;
    t.run([&] {
      Dataset *ds = open_or_fail("STUDY", "PEOPLE");
      qvdsprep(ds);
      void *map = nullptr;
      qvmapnew(ds, 2, &map);
      char room[8];
      // A bad field is not reported through a value checked here: the map is completed as usual
      // and the status word tells.
      qvmapvar(map, c.number, 0, room, c.length, c.kind, 0, 0);
      qvmapdone(map);
      EXPECT_EQ(zuv::status::data_mapping, qvdsinfo(ds, qvdsinfo_status, nullptr));
      // The mask drops bits 22 to 30. What is left must still differ from 1, the value of an
      // accepted map, for a caller that looks at those bits alone.
      EXPECT_NE(1, qvdsinfo(ds, qvdsinfo_status, nullptr) & 0x803fffff);
    });
    EXPECT_NE(std::string::npos, t.messages().find(c.reason)) << t.messages();
  }
}

TEST(Descriptors, InformationItemsAndTheLiveDescriptor) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("study", "people");
    char type[8];
    EXPECT_EQ(0, qvdsinfo(ds, qvdsinfo_type, type));
    // The type item is eight blanks without a terminating zero.
    EXPECT_EQ(std::string(8, ' '), std::string(type, 8));
    char area[2 + 512];
    EXPECT_EQ(0, qvdsinfo(ds, qvdsinfo_shortname, area));
    uint16_t n;
    // Same layout as a label: a two-byte length, then the text. The name comes back in capitals
    // although the data set was opened in small letters.
    std::memcpy(&n, area, 2);
    EXPECT_EQ("PEOPLE", std::string(area + 2, n));
    // An item code that is not supported gives a status and leaves the step running.
    EXPECT_EQ(zuv::status::data_item, qvdsinfo(ds, 4, area));
    // The descriptor is the host's own: what the module writes into it stays for the step.
    qvvardesc *d = nullptr, *again = nullptr;
    ASSERT_EQ(0, qvvarinfo(ds, 3, &d));
    d->varnum = 3;
    qvvarinfo(ds, 3, &again);
    // Both calls must yield the same address, not merely equal contents, or what was written into
    // varnum would be lost.
    EXPECT_EQ(d, again);
    // A number past the last variable fails and also clears the pointer, so the earlier descriptor
    // cannot be used by mistake.
    EXPECT_NE(0, qvvarinfo(ds, 7, &d));
    EXPECT_EQ(nullptr, d);
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int32_t none = -1;
    EXPECT_EQ(0, qvvarfind(ds, "nosuch", 6, &none, 0));
    EXPECT_EQ(0, none);
    int32_t number = -1;
    EXPECT_EQ(2, qvvarfind(ds, "NAME    ", 8, &number, 0));  // blank-padded, any letter case
    EXPECT_EQ(2, number);
    // A descriptor of the module's own is reset to zeros.
    qvvardesc mine;
    // Filled with a nonzero pattern first, so that any byte qvvarinit leaves alone makes the
    // comparison fail.
    std::memset(&mine, 0x5A, sizeof mine);
    qvvarinit(&mine);
    const qvvardesc zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &mine, sizeof mine));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(Descriptors, AHandleThatIsNoDataSetEndsTheStep) {
  DataHost t;
  t.run([] {
    int not_a_dataset = 0;
    // The handle is a valid address but not that of a data set; the call has to recognise this and
    // end the step with a message naming itself.
    qvnextby(&not_a_dataset);
  });
  EXPECT_TRUE(t.last_step().failed());
  EXPECT_NE(std::string::npos, t.messages().find("qvnextby was called with a handle that is no data set of this step"));
}

}  // namespace
