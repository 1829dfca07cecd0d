// Data sets as files: type inference, quoting, the JSON beside a data set, the files that
// are refused and the names that can never leave their library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/services.h"
#include "host/missing.h"
#include "tests/zuv/data/data_support.h"
#include "zuv/data/dataset_file.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::Dataset;
using zuv::test::DataHost;
using zuv::test::open_or_fail;
using zuv::test::TempFolder;

// Opens data sets from the fixture libraries, and small files written on the spot, and checks what
// the services report about them: types, lengths, values, labels, formats and the reason for a
// refusal. Most tests do their work inside DataHost::run, which runs the body as a step, and
// several then check last_step for a failure. Values are gathered by column(), which reads one
// variable over all the rows, while the header test calls read_dataset directly and needs no host.
// Refusals show as a null result with the reason in a string.
struct Value {
  // Only the member that fits the variable's type is filled: number stays 0 for a character
  // variable, and text stays empty for a numeric one.
  double number;
  std::string text;
};

// The values of one variable, read through the module's services.
std::vector<Value> column(Dataset *ds, const char *name) {
  int32_t n = 0;
  // Letter case does not count in the search: a test below asks for NAME and gets the column whose
  // header is name.
  qvvarfind(ds, name, static_cast<int32_t>(std::strlen(name)), &n, 0);
  EXPECT_GT(n, 0) << name;
  qvvardesc *d = nullptr;
  qvvarinfo(ds, n, &d);
  std::vector<Value> out;
  // Each call reads to the end of the data set, so it must start from the first row again for the
  // tests that read several columns of one data set.
  qvdsrewind(ds, 66);
  qvdsreqblk req{};
  req.dataset = ds;
  req.code = qvreq_next;
  while (qvdsreq(&req) == 0 && req.obs != nullptr) {
    Value v{0, ""};
    if (d->type == qvvar_num) {
      qvgetnum(ds, n, &v.number);
    } else {
      // The buffer has the variable's declared length, so the text comes back with its padding and
      // the expected strings include the blanks. A byte that qvgetchar left unwritten would show
      // as a question mark.
      std::string buf(static_cast<size_t>(d->length), '?');
      qvgetchar(ds, n, d->length, buf.data());
      v.text = buf;
    }
    out.push_back(v);
  }
  return out;
}

// Compares doubles by their eight bytes. This tells one missing value's code from another's, and
// works for a NaN too, which never equals itself under ==.
uint64_t bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

TEST(DataFiles, TypesLengthsAndValuesFollowTheColumns) {
  DataHost t;
  t.run([] {
    Dataset *ds = open_or_fail("study", "People");
    ASSERT_NE(nullptr, ds);
    EXPECT_EQ(6, qvdsinfo(ds, qvdsinfo_nvars, nullptr));
    EXPECT_EQ(5, qvdsinfo(ds, qvdsinfo_nobs, nullptr));
    // Type 1 is numeric and 2 is character. A character length is that of the longest value:
    // 'with, comma' has 11 bytes, which makes note 11 long.
    struct Expect {
      const char *name;
      uint8_t type;
      int32_t length;
    } expect[] = {{"id", 1, 8}, {"name", 2, 8}, {"age", 1, 8}, {"score", 1, 8}, {"group", 2, 1}, {"note", 2, 11}};
    for (int32_t i = 0; i < 6; ++i) {
      qvvardesc *d = nullptr;
      ASSERT_EQ(0, qvvarinfo(ds, i + 1, &d));
      EXPECT_EQ(expect[i].name, std::string(d->name, static_cast<size_t>(d->namelen)));
      EXPECT_EQ(expect[i].type, d->type) << expect[i].name;
      EXPECT_EQ(expect[i].length, d->length) << expect[i].name;
      EXPECT_EQ(i + 1, d->varnum);
      // charlen repeats the length for a character variable and is 0 for a numeric one.
      EXPECT_EQ(d->type == qvvar_char ? d->length : 0, d->charlen);
    }
    // Quoted values keep their commas, quotes and line ends; leading blanks stay, trailing
    // blanks do not count.
    auto names = column(ds, "NAME");
    // This value is exactly 8 bytes with its quotes single again, so it fills the variable with no
    // padding.
    EXPECT_EQ("Cy \"C\" D", names[2].text);
    // Two leading blanks and two letters make 4 bytes, then 4 blanks pad the value to the length
    // of 8.
    EXPECT_EQ("  Di    ", names[3].text);
    auto notes = column(ds, "note");
    EXPECT_EQ("with, comma", notes[1].text);
    // The line end counts as one byte: 3 + 1 + 5 is 9, and two blanks fill the 11.
    EXPECT_EQ("two\nlines  ", notes[2].text);
    EXPECT_EQ("trailing   ", notes[4].text);
    // Missing values: ".", an empty value and the special ones keep their codes.
    auto age = column(ds, "age");
    EXPECT_EQ(bits(standard_missing()), bits(age[1].number));
    EXPECT_EQ(bits(standard_missing()), bits(age[3].number));
    auto score = column(ds, "score");
    EXPECT_EQ(-2250.0, score[1].number);
    EXPECT_EQ(bits(missing_value(missing_letter_code('A'))), bits(score[2].number));
    EXPECT_EQ(bits(missing_value(qvmiss_underscore)), bits(score[3].number));
    EXPECT_EQ(1.5, score[0].number);
  });
  // An ASSERT that fails in the body leaves only the lambda, so this check still runs and prints
  // the step's messages.
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(DataFiles, TheJsonBesideADataSetGivesLabelsFormatsLengthsAndTypes) {
  DataHost t;
  t.run([] {
    Dataset *people = open_or_fail("STUDY", "PEOPLE");
    ASSERT_NE(nullptr, people);
    // The name comes as a two-byte length followed by the text, so the buffer has 2 bytes ahead of
    // the room for the name. The text is taken by that length.
    char area[2 + 512];
    qvdsinfo(people, qvdsinfo_name, area);
    uint16_t n;
    std::memcpy(&n, area, 2);
    EXPECT_EQ("STUDY.PEOPLE", std::string(area + 2, n));
    EXPECT_EQ("People of the study", people->label);
    qvvardesc *age = nullptr;
    qvvarinfo(people, 3, &age);
    EXPECT_EQ("Age in years", std::string(age->label, static_cast<size_t>(age->labellen)));
    EXPECT_EQ(1, age->fmtnamelen);  // F: the w.d format
    EXPECT_EQ(5, age->fmtwidth);
    EXPECT_EQ(1, age->fmtdec);
    qvvardesc *score = nullptr;
    qvvarinfo(people, 4, &score);  // named "Score" in the JSON: letter case does not count
    EXPECT_EQ("BEST", std::string(score->fmtname, static_cast<size_t>(score->fmtnamelen)));
    EXPECT_EQ(8, score->fmtwidth);
    qvvardesc *id = nullptr;
    qvvarinfo(people, 1, &id);
    EXPECT_EQ(0, id->fmtnamelen);  // no format: BEST12. is the width
    EXPECT_EQ(12, id->fmtwidth);

    Dataset *codes = open_or_fail("STUDY", "codes");
    ASSERT_NE(nullptr, codes);
    qvvardesc *code = nullptr;
    qvvarinfo(codes, 1, &code);
    EXPECT_EQ(qvvar_char, code->type);  // numbers in form, text by the JSON
    EXPECT_EQ(6, code->length);
    // The leading zeros survive because the column is never turned into numbers; three blanks pad
    // the value to the 6 bytes of its length.
    EXPECT_EQ("001   ", column(codes, "code")[0].text);
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

TEST(DataFiles, MalformedFilesAreRefusedNamingTheFileTheLineAndTheProblem) {
  struct Case {
    const char *member;
    const char *expect;
  } cases[] = {
      {"ragged", "ragged.csv, line 3: the row has 2 values, but the header names 3 variables"},
      {"emptyhead", "emptyhead.csv, line 1: the name of column 2 is empty"},
      {"dupname", "dupname.csv, line 1: variable A is named twice, in columns 1 and 3"},
      {"clashname", "clashname.csv, line 1: variable a_b is named twice, in columns 1 and 2; 'a.b' is read as a_b"},
      {"openquote", "openquote.csv, line 2: a quoted value is not closed"},
      {"strayquote", "strayquote.csv, line 2: a quote stands inside a value that is not quoted"},
      {"empty", "empty.csv, line 1: the file has no header row"},
      {"badjson", "badjson.json: C is not a column of badjson.csv"},
      {"badformat", "badformat.json: the format of a: '8.2' is a numeric format and the variable is character"},
      {"nothere", "data set BAD.NOTHERE does not exist"},
  };
  DataHost t;
  t.run([&] {
    for (const Case &c : cases) {
      // A new string for each case, so the reason of one file cannot satisfy the check of the
      // next.
      std::string why;
      EXPECT_EQ(nullptr, zuv::data::open_input("BAD", c.member, &why)) << c.member;
      // Searched for rather than compared whole, so text around the expected part, such as a
      // folder before the file name, does not matter.
      EXPECT_NE(std::string::npos, why.find(c.expect)) << why;
    }
  });
}

// A header name that is no variable name (as R writes "pooled.stratum") is read as one, each
// other character an underscore, a leading digit too, cut to 32; the data set keeps its values.
TEST(DataFiles, HeaderNamesThatAreNoVariableNamesAreReadAsValidOnes) {
  // The replacement goes byte by byte: the accented letter is two bytes in UTF-8 and becomes two
  // underscores. The last header has 20 + 1 + 20 = 41 characters, and the cut to 32 leaves 11 of
  // the final 20.
  struct Case {
    std::string header, name;
  } cases[] = {
      {"pooled.stratum", "pooled_stratum"},
      {"two words", "two_words"},
      {"2nd", "_nd"},
      {"\xC3\xA2ge", "__ge"},
      {std::string(20, 'a') + "." + std::string(20, 'b'), std::string(20, 'a') + "_" + std::string(11, 'b')},
  };
  const TempFolder folder("quarnel-data");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.header);
    // The header is quoted so that its characters reach the name check as they are. The column
    // holds 7 and then x, which makes it character.
    folder.write("d.csv", "id,\"" + c.header + "\"\n1,7\n2,x\n");
    std::string why;
    auto ds = zuv::read_dataset("T", "D", "", folder.file("d.csv"), nullptr, &why);
    ASSERT_NE(nullptr, ds) << why;
    ASSERT_EQ(2, ds->variable_count());
    EXPECT_EQ("id", ds->variable(1)->name);
    EXPECT_EQ(c.name, ds->variable(2)->name);
    EXPECT_FALSE(ds->variable(2)->numeric);
    EXPECT_EQ(2, ds->observations());
    // The column id is already a valid name, so only the other one is listed, with both its old
    // and its new name.
    ASSERT_EQ(1u, ds->remarks.renamed.size());
    EXPECT_EQ(c.header, ds->remarks.renamed[0].header);
    EXPECT_EQ(c.name, ds->remarks.renamed[0].name);
    EXPECT_EQ(folder.file("d.csv"), ds->remarks.file);
  }
}

TEST(DataFiles, NamesThatCouldLeaveTheLibraryAreRefused) {
  DataHost t;
  t.run([] {
    // The last name has only letters and digits and starts with a letter, so its length of 34 is
    // what refuses it.
    const char *members[] = {"../x", "/etc/passwd", "a.b",        "",
                             "1abc", "a b",         "sub/people", "x123456789012345678901234567890123"};
    for (const char *m : members) {
      std::string why;
      EXPECT_EQ(nullptr, zuv::data::open_input("STUDY", m, &why)) << m;
      EXPECT_NE(std::string::npos, why.find("is not a member name")) << m << ": " << why;
      // The same names are tried for output, where a path that left the library would create a
      // file elsewhere.
      EXPECT_EQ(nullptr, zuv::data::prepare_output("WORK", m, &why)) << m;
    }
    std::string why;
    EXPECT_EQ(nullptr, zuv::data::open_input("..", "people", &why));
    EXPECT_EQ(nullptr, zuv::data::open_input("NOLIB", "people", &why));
    EXPECT_NE(std::string::npos, why.find("library NOLIB is not assigned"));
  });
}

TEST(DataFiles, AnEmptyDataSetHasItsVariablesAndNoGroup) {
  DataHost t;
  // The file goes into the folder of the WORK library before the step opens it from there by its
  // member name.
  t.work.write("none.csv", "a,b\n");
  t.run([] {
    Dataset *ds = open_or_fail("WORK", "none");
    ASSERT_NE(nullptr, ds);
    EXPECT_EQ(2, qvdsinfo(ds, qvdsinfo_nvars, nullptr));
    EXPECT_EQ(0, qvdsinfo(ds, qvdsinfo_nobs, nullptr));
    // With no rows, the very first call returns 0, so a loop over groups makes no pass.
    EXPECT_EQ(0, qvnextby(ds));
  });
  EXPECT_FALSE(t.last_step().failed()) << t.messages();
}

}  // namespace
