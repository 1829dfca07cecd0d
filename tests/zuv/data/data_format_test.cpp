// Formats: each (value, format, width) gives exactly the same bytes through every path that
// formats a value: qvgetfmt, a record map's formatted field, a bound format object and, for
// the number formats, qvnumtext.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/services.h"
#include "tests/zuv/data/data_support.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::Dataset;
using zuv::test::DataHost;
using zuv::test::open_or_fail;

// Formats the same value by several routes and compares the bytes, using a table of variables,
// rows, widths and expected texts. For each entry go_to makes the row current, and the field
// service, a record map and a bound format object then all work on that row; qvnumtext joins in
// for BEST and F. Other tests cover alignment, the life of bound objects beside a variable's own,
// and format descriptions that make opening a data set fail.
struct Case {
  const char *variable;  // of STUDY.FMTCASES, whose columns carry the formats
  int row;               // 1-based
  // The width asked for in the call, which may differ from the one in the column's own format.
  int32_t width;
  // Exactly width bytes, padding included. Row 3 of b12, 123456789, shows the steps down: whole at
  // width 12, 1E8 at width 3, and asterisks at width 2, where no form fits. Ties round away from
  // zero: -0.125 gives -0.13 and 2.5 gives 3.
  const char *bytes;
};

// The rows hold 0, -1.5, 123456789, 1234567890123, 0.000123456, 1.234567e-8,
// 3.14159265358979, 9.9999999999999, 2.5, -0.125, 1, .A, ._, . and 123456.
const Case kCases[] = {
    {"b12", 1, 12, "           0"},
    {"b12", 2, 12, "        -1.5"},
    {"b12", 3, 12, "   123456789"},
    {"b12", 4, 12, "1.2345679E12"},
    {"b12", 5, 12, " 0.000123456"},
    {"b12", 6, 12, " 1.234567E-8"},
    {"b12", 7, 12, "3.1415926536"},
    {"b12", 8, 12, "          10"},
    {"b12", 12, 12, "           A"},
    {"b12", 13, 12, "           _"},
    {"b12", 14, 12, "           ."},
    {"b12", 7, 5, "3.142"},
    {"b12", 15, 5, "1.2E5"},
    {"b12", 3, 3, "1E8"},
    {"b12", 3, 2, "**"},
    {"b5", 10, 5, "-0.13"},
    {"b5", 9, 5, "  2.5"},
    {"f82", 7, 8, "    3.14"},
    {"f82", 9, 8, "    2.50"},
    {"f82", 10, 8, "   -0.13"},
    {"f82", 4, 8, "1.235E12"},
    {"f82", 14, 8, "       ."},
    {"f5", 9, 5, "    3"},
    {"f5", 2, 5, "   -2"},
    {"yn", 11, 7, "Yes    "},
    {"yn", 1, 7, "No     "},
    {"yn", 14, 7, "Unknown"},
    {"yn", 9, 7, "    2.5"},
    {"grp", 1, 15, "Arm A          "},
    {"grp", 2, 15, "Arm B (control)"},
    {"grp", 3, 15, "C              "},
    {"grp", 2, 5, "Arm B"},
    {"c", 1, 5, "word0"},
    {"c", 12, 8, "word11  "},
    {"c", 1, 3, "wor"},
};

// Moves to the given row of the data set's only group.
void go_to(Dataset *ds, int row) {
  // Rewinding first makes the row number absolute, so the table may list rows in any order.
  qvdsrewind(ds, 66);
  qvdsreqblk req{};
  req.dataset = ds;
  req.code = qvreq_next;
  for (int i = 0; i < row; ++i) ASSERT_EQ(0, qvdsreq(&req));
  // A null observation here means the data set has fewer rows than asked for.
  ASSERT_NE(nullptr, req.obs);
}

TEST(Formats, EveryPathGivesTheSameBytesForTheSameValueAndWidth) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("STUDY", "FMTCASES");
    ASSERT_NE(nullptr, ds);
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(c.variable) + " row " + std::to_string(c.row) + " width " + std::to_string(c.width));
      int32_t n = 0;
      qvvarfind(ds, c.variable, static_cast<int32_t>(std::strlen(c.variable)), &n, 0);
      ASSERT_GT(n, 0);
      qvvardesc *d = nullptr;
      qvvarinfo(ds, n, &d);
      go_to(ds, c.row);
      const std::string expected = c.bytes;

      // Filled with a character that no expected text holds, so a byte left unwritten makes the
      // comparison fail.
      std::string got(static_cast<size_t>(c.width), '#');
      qvgetfmt(ds, n, c.width, got.data());
      EXPECT_EQ(expected, got) << "qvgetfmt";

      void *map = nullptr;
      ASSERT_EQ(0, qvmapnew(ds, 1, &map));
      // The field starts at byte 3 of the record. With width + 6 bytes in all, three marks stay on
      // each side and show a write outside the field.
      qvmapvar(map, n, 3, nullptr, c.width, qvmap_formatted, 0, 0);
      qvmapdone(map);
      std::string record(static_cast<size_t>(c.width) + 6, '#');
      qvmapget(map, record.data());
      EXPECT_EQ("###" + expected + "###", record) << "record map";
      qvmapfree(map);

      // Binding stores a new object and its handle in the descriptor d already points to, so both
      // are read from d afterwards.
      qvfmtbind(nullptr, qvlocale(), ds, 70, &n, 1, 0, nullptr);
      auto *o = static_cast<qvfmtobject *>(d->fmtobject);
      ASSERT_NE(nullptr, o);
      double number = 0;
      // Declared outside the branches because the format object keeps a pointer to these bytes
      // until format is called.
      std::string raw;
      if (d->type == qvvar_num) {
        qvgetnum(ds, n, &number);
        o->value = &number;
        o->valuelen = 8;
      } else {
        raw.resize(static_cast<size_t>(d->length));
        qvgetchar(ds, n, d->length, raw.data());
        o->value = raw.data();
        o->valuelen = d->length;
      }
      // Wider than any width in the table; outlen says how many bytes were produced, and only
      // those are compared.
      std::string out(40, '#');
      o->width = c.width;
      o->decimals = d->fmtdec;
      o->out = out.data();
      o->outcap = 40;
      o->scratch = 0;
      EXPECT_EQ(0, o->format(o, 0));
      EXPECT_EQ(expected, out.substr(0, static_cast<size_t>(o->outlen))) << "format object";
      // Each pass binds an object of its own, so it is released before the next entry binds
      // another.
      qvfmtfree(d->fmthandle);

      const std::string fmt(d->fmtname, static_cast<size_t>(d->fmtnamelen));
      if (fmt == "BEST" || fmt == "F") {
        std::string text(static_cast<size_t>(c.width), '#');
        // F passes the format's decimals; BEST passes 99, with which the number keeps the digits
        // it needs, as 2.5 does in the next test.
        qvnumtext(number, c.width, fmt == "F" ? d->fmtdec : 99, text.data());
        EXPECT_EQ(expected, text) << "qvnumtext";
      }
    }
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(Formats, NumberTextsLeftOrRightInTheirField) {
  DataHost t;
  t.run([] {
    char buf[17] = {};
    // A negative width puts the number at the left of a field of that size, here 16 bytes with 13
    // blanks after 2.5.
    qvnumtext(2.5, -16, 99, buf);
    EXPECT_EQ("2.5             ", std::string(buf, 16));
    qvnumtext(-0.125, 6, 2, buf);
    EXPECT_EQ(" -0.13", std::string(buf, 6));
  });
}

TEST(Formats, BindingMakesIndependentObjectsAndSyncRestoresTheVariablesOwn) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("STUDY", "FMTCASES");
    ASSERT_NE(nullptr, ds);
    int32_t n = 1;
    qvvardesc *d = nullptr;
    qvvarinfo(ds, n, &d);
    qvfmtsync(ds, 70, &n, 1);
    // The variable's own object and handle are noted before any binding, to be compared again at
    // the end.
    void *own = d->fmtobject;
    const uint32_t own_handle = d->fmthandle;
    EXPECT_NE(0u, own_handle);
    qvfmtbind(nullptr, qvlocale(), ds, 70, &n, 1, 0, nullptr);
    void *first = d->fmtobject;
    // Nothing is released between the two bindings, so the first object still holds its address
    // and the second must get another.
    qvfmtbind(nullptr, qvlocale(), ds, 70, &n, 1, 0, nullptr);
    void *second = d->fmtobject;
    EXPECT_NE(own, first);
    EXPECT_NE(first, second);
    EXPECT_NE(own_handle, d->fmthandle);
    // Releasing a bound object and binding in the ordinary way again gives back the
    // variable's own object.
    qvfmtfree(d->fmthandle);
    // The descriptor still names the object just released, so both fields are cleared before the
    // variable is synchronized again.
    d->fmthandle = 0;
    d->fmtobject = nullptr;
    qvfmtsync(ds, 70, &n, 1);
    EXPECT_EQ(own, d->fmtobject);
    EXPECT_EQ(own_handle, d->fmthandle);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(Formats, FormatTextsAVariableCannotUseAreRefused) {
  // The column x holds only the number 1 and is numeric, which is why '$8.' does not suit it. In
  // '4.4' the four decimals would take the whole width and leave no place for the point.
  struct Case {
    const char *json;
    const char *reason;
  } cases[] = {
      {R"({"variables": {"x": {"format": "$8."}}})", "'$8.' is a character format and the variable is numeric"},
      {R"({"variables": {"x": {"format": "BEST12.2"}}})", "takes no decimals"},
      {R"({"variables": {"x": {"format": "NOSUCH."}}})", "is not a format of the library's formats.json"},
      {R"({"variables": {"x": {"format": "BEST40."}}})", "is wider than 32"},
      {R"({"variables": {"x": {"format": "4.4"}}})", "has no room for its decimals"},
      {R"({"variables": {"x": {"format": "8"}}})", "a format ends with a period"},
      {R"({"variables": {"x": {"lable": "typo"}}})", "the entry \"lable\" of x is not"},
  };
  for (const Case &c : cases) {
    // Each case has its own host, and so its own WORK files and step.
    DataHost t;
    t.work.write("f.csv", "x\n1\n");
    t.work.write("f.json", c.json);
    t.run([&] {
      std::string why;
      EXPECT_EQ(nullptr, zuv::data::open_input("WORK", "F", &why));
      EXPECT_NE(std::string::npos, why.find(c.reason)) << why;
    });
  }
}

}  // namespace
