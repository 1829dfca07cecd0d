// Lines without quotes are split and their numbers read where they stand; the same values
// quoted go through the general split. Both must give the same data set and refusal.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/zuv/data/data_support.h"
#include "zuv/data/dataset_file.h"

namespace {

using zuv::test::TempFolder;

std::string outcome(const std::string &path) {
  std::string why;
  auto ds = zuv::read_dataset("T", "D", "", path, nullptr, &why);
  if (ds == nullptr) return "refused: " + why.substr(why.find(','));  // without the folder
  std::string out;
  for (int32_t j = 1; j <= ds->variable_count(); ++j) {
    const zuv::Variable &v = *ds->variable(j);
    out += v.name + (v.numeric ? " num " : " char ") + std::to_string(v.length) + ";";
  }
  out.append(reinterpret_cast<const char *>(ds->row(0)), static_cast<size_t>(ds->observations() * ds->row_length()));
  return out;
}

TEST(CsvPlainLines, NumbersReadWhereTheyStandEqualTheQuotedValues) {
  const char *forms[] = {"1",   "-0",   "12.5", "1e5", "1e-400", "1e400", "-",   "--1",   "1.5.2", "0x10",
                         "inf", "-inf", "nan",  ".",   ".A",     "._",    " 1",  "1 ",    "",      "  ",
                         "+1",  ".5",   "-.5",  "5.",  "1e",     "1e+",   "007", "-1E-3", "2e308", "1a"};
  std::mt19937 rng(4);
  const TempFolder plain_folder("quarnel-data"),
      quoted_folder("quarnel-data");  // d.csv in each, so the messages name the same file
  int refused = 0, read = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const bool declared = trial % 3 == 0;
    std::string plain = "a,b,c,d\n", quoted = plain;
    for (int i = 0; i < 40; ++i) {
      // In some trials a row of the wrong width now and then.
      const int width = trial % 5 == 4 && rng() % 25 == 0 ? 3 + static_cast<int>(rng() % 3) : 4;
      for (int j = 0; j < width; ++j) {
        // Mostly plain numbers, the other forms rarer in some trials than others, so that
        // many columns stay numeric with a few odd values in them.
        const unsigned rarity = 8u << (trial % 4 * 2);
        const std::string v = forms[rng() % rarity == 0 ? rng() % 30 : rng() % 5];
        plain += (j ? "," : "") + v;
        quoted += (j ? ",\"" : "\"") + v + "\"";
      }
      plain += '\n';
      quoted += '\n';
    }
    plain_folder.write("d.csv", plain);
    quoted_folder.write("d.csv", quoted);
    for (const TempFolder *f : {&plain_folder, &quoted_folder}) {
      if (declared)
        f->write("d.json", R"({"variables": {"b": {"type": "num"}}})");
      else
        std::filesystem::remove(f->file("d.json"));
    }
    const std::string expect = outcome(quoted_folder.file("d.csv"));
    EXPECT_EQ(outcome(plain_folder.file("d.csv")), expect) << plain;
    (expect.rfind("refused", 0) == 0 ? refused : read)++;
  }
  // Both kinds of outcome are compared.
  EXPECT_GE(refused, 10);
  EXPECT_GE(read, 5);
}

}  // namespace

namespace {

// A row of the wrong width is refused for that, before a value of it that is no number.
TEST(CsvPlainLines, TheWidthOfARowIsCheckedBeforeItsValues) {
  struct Case {
    std::string row, why;
  } cases[] = {
      {"1,x,3", "line 2: the row has 3 values, but the header names 2 variables"},
      {"x", "line 2: the row has 1 values, but the header names 2 variables"},
      {"1,x", "line 2: 'x' is not a number, and d.json makes b numeric"},
      {"1,2,", "line 2: the row has 3 values, but the header names 2 variables"},
  };
  const TempFolder folder("quarnel-data");
  folder.write("d.json", R"({"variables": {"b": {"type": "num"}}})");
  for (const Case &c : cases) {
    for (bool quoted : {false, true}) {
      std::string row = c.row;
      if (quoted) row = "\"" + std::regex_replace(row, std::regex(","), "\",\"") + "\"";
      folder.write("d.csv", "a,b\n" + row + "\n");
      EXPECT_EQ(outcome(folder.file("d.csv")), "refused: , " + c.why) << row;
    }
  }
}

}  // namespace

namespace {

// A value with two signs is text, in a line split here as in one the general split reads: it
// turns its column to character, or is refused where a description makes the column numeric.
TEST(CsvPlainLines, AValueWithTwoSignsIsNoNumber) {
  const TempFolder folder("quarnel-data");
  for (const std::string value : {"+-5", "-+5", "+-0.5e1"}) {
    for (bool quoted : {false, true}) {
      const std::string cell = quoted ? "\"" + value + "\"" : value;
      folder.write("d.csv", "a,b\n1,2\n3," + cell + "\n");
      std::filesystem::remove(folder.file("d.json"));
      const std::string read = outcome(folder.file("d.csv"));
      const std::string layout = "a num 8;b char " + std::to_string(value.size()) + ";";
      EXPECT_EQ(0u, read.rfind(layout, 0)) << cell << ": " << read;
      EXPECT_NE(std::string::npos, read.find(value)) << cell;
      folder.write("d.json", R"({"variables": {"b": {"type": "num"}}})");
      EXPECT_EQ("refused: , line 3: '" + value + "' is not a number, and d.json makes b numeric",
                outcome(folder.file("d.csv")))
          << cell;
    }
  }
}

}  // namespace
