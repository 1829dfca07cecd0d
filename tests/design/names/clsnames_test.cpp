// Level names, column names and labels of CLASS designs prepared over LEVELS.CLSNAMES: the
// naming records of every level and column as the full naming pass fills them, completed by
// zcnlevnames and zcneffnames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/design/names/clsnames_fixture.h"
#include "tests/support/levels_host.h"
#include "zuv/runtime/step.h"

namespace clsnames_test {

namespace {

using design_test::NamedDesign;
using design_test::NamingModel;
using design_test::trimmed;

// Variable numbers of LEVELS.CLSNAMES.
constexpr int32_t code = 2, dose = 3, longname = 4, lab40 = 5, lab200 = 6, x = 7, z = 8;

std::string run(char first, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>(first + i % 26);
  return s;
}

TEST(ClassLevelNames, ColumnsOfCrossedNestedAndContinuousEffects) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    // CLASS 0 code, 1 a_class_variable_with_long_name, 2 dose; continuous 0 x, 1 z.
    // Intercept, code, long, long*dose, x*long, long(code), x*z, z.
    const NamingModel s{{code, longname, dose},
                        {x, z},
                        {{},
                         {{}, {0}, {}},
                         {{}, {1}, {}},
                         {{}, {1, 2}, {}},
                         {{0}, {1}, {}},
                         {{}, {1}, {0}},
                         {{0, 1}, {}, {}},
                         {{1}, {}, {}}}};
    NamedDesign nd("CLSNAMES", s);
    ASSERT_TRUE(nd.prepared());
    nd.name();
    const std::string hi = "a_class_variable_with_long_hi";  // 27 of the name (length 5), then the level
    const std::vector<std::string> names = {"",              // the intercept
                                            "codeP3",
                                            "codeN1D5",
                                            "code2D5E3",
                                            "code7",
                                            "codeABC",
                                            "codeE5",  // levels sorted, last dropped
                                            hi,
                                            "a_class_variable_with_long_hidos",
                                            "a_class_variable_with_long_hidos",  // cut at 32
                                            hi + "x",
                                            "a_class_variable_with_long_hicod",
                                            "a_class_variable_with_long_hicod",
                                            "a_class_variable_with_long_hicod",
                                            "a_class_variable_with_long_hicod",
                                            "a_class_variable_with_long_hicod",
                                            "a_class_variable_with_long_hicod",
                                            "a_class_variable_with_long_hicod",  // nested: all 7 levels
                                            "xz",
                                            "z"};
    const std::string hil = "a_class_variable_with_long_name hi";
    const std::vector<std::string> labels = {"",
                                             "Code +3",
                                             "Code -1.5",
                                             "Code 2.5E3",
                                             "Code 7",
                                             "Code ABC",
                                             "Code E5",
                                             hil,
                                             hil + " * dose -1.5",
                                             hil + " * dose 0.5",  // dose has no label: its name opens the level's
                                             hil + " * Dose in mg",
                                             hil + " * Code +3",
                                             hil + " * Code -1.5",
                                             hil + " * Code 2.5E3",
                                             hil + " * Code 7",
                                             hil + " * Code ABC",
                                             hil + " * Code E5",
                                             hil + " * Code a b",
                                             "Dose in mg * z",  // z has no label and is not alone: its name
                                             ""};               // z alone without a label
    EXPECT_EQ(names, nd.names());
    EXPECT_EQ(labels, nd.labels());
    // The nested member's piece is its final name: prefix, level text, a valid name.
    EXPECT_EQ("codea_b", trimmed(nd.level(0, "a b").finalname, 32));
    EXPECT_EQ("doseN1D5", trimmed(nd.level(2, "-1.5").finalname, 32));
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// The level texts of code under each VALIDVARNAME: the column name and the final name.
TEST(ClassLevelNames, NumericLookingLevelTextsUnderEachNameRule) {
  struct Case {
    const char *level;
    const char *v7col, *v7final;    // also UPCASE
    const char *anycol, *anyfinal;  // the host's repair still makes the final name valid
  };
  const std::vector<Case> cases = {
      {"-1.5", "N1D5", "codeN1D5", "-1.5", "code_1_5"},
      {"2.5E3", "2D5E3", "code2D5E3", "2.5E3", "code2_5E3"},
      {"+3", "P3", "codeP3", "+3", "code_3"},
      {"E5", "E5", "codeE5", "E5", "codeE5"},       // starts with the letter E
      {"ABC", "ABC", "codeABC", "ABC", "codeABC"},  // letters
      {"7", "7", "code7", "7", "code7"},
      {"a b", "a b", "codea_b", "a b", "codea_b"},  // not numeric: only the host's repair
  };
  for (const char *rule : {"V7", "UPCASE", "ANY"}) {
    design_test::LevelsLibraryHost host;
    std::string why;
    ASSERT_TRUE(host.session().set_option("VALIDVARNAME", rule, &why)) << why;
    const bool any = std::string(rule) == "ANY";
    host.run([&] {
      NamedDesign nd("CLSNAMES", NamingModel{{code}, {}, {{{}, {0}, {}}}});
      ASSERT_TRUE(nd.prepared());
      nd.name();
      for (const Case &c : cases) {
        const zcnlevel &l = nd.level(0, c.level);
        EXPECT_EQ(any ? c.anycol : c.v7col, trimmed(l.colname, 32)) << rule << " " << c.level;
        EXPECT_EQ(any ? c.anyfinal : c.v7final, trimmed(l.finalname, 32)) << rule << " " << c.level;
        EXPECT_EQ(c.level, trimmed(l.class_, 32));  // the level's own text stays
      }
    });
    EXPECT_FALSE(host.last_step().failed()) << host.messages();
  }
}

TEST(ClassLevelNames, NamesStayWithinTheHostsLongestName) {
  design_test::LevelsLibraryHost host;
  host.session().set_setting("_testnamemax", "3");
  host.run([] {
    // Intercept, code, long, x*long, long(code), x*z.
    const NamingModel s{
        {code, longname}, {x, z}, {{}, {{}, {0}, {}}, {{}, {1}, {}}, {{0}, {1}, {}}, {{}, {1}, {0}}, {{0, 1}, {}, {}}}};
    NamedDesign nd("CLSNAMES", s);
    ASSERT_TRUE(nd.prepared());
    nd.name();
    // With N = 3 the default prefix is 3 - min(format length, 3) = 0: the level text alone.
    // A nested level's final name is made valid on its own: 2.5 -> 2D5 -> _D5, 7 -> _.
    const std::vector<std::string> names = {"",    "P3",  "N1D", "2D5", "7",   "ABC", "E5",  "hi", "hix",
                                            "hiP", "hiN", "hi_", "hi_", "hiA", "hiE", "hia", "xz"};
    EXPECT_EQ(names, nd.names());
    EXPECT_EQ("N1D", trimmed(nd.level(0, "-1.5").finalname, 3));
    EXPECT_EQ("_D5", trimmed(nd.level(0, "2.5E3").finalname, 3));
    EXPECT_EQ("_", trimmed(nd.level(0, "7").finalname, 3));
    EXPECT_EQ("Code -1.5", nd.labels()[2]);  // labels do not depend on N
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

TEST(ClassLevelNames, LongLabelsAreBalancedTo256Characters) {
  design_test::LevelsLibraryHost host;
  host.run([] {
    // lab40: a label of 40, levels of 250; lab200: label and levels of 200. lab40, lab200,
    // lab40*lab200 (one column each in full rank).
    const NamingModel s{{lab40, lab200}, {}, {{{}, {0}, {}}, {{}, {1}, {}}, {{}, {0, 1}, {}}}};
    NamedDesign nd("CLSNAMES", s);
    ASSERT_TRUE(nd.prepared());
    nd.name();
    const std::string label40 = "Forty characters of the variable's label";
    // 40 + 1 + 215: the level part takes what the variable label leaves.
    const std::string first = label40 + " " + run('a', 215);
    // Both above 128: 128 of the variable label, a blank, 127 of the level.
    const std::string second = run('A', 128) + " " + run('c', 127);
    ASSERT_EQ(256u, first.size());
    ASSERT_EQ(256u, second.size());
    const zcnlevel &a = nd.level(0, run('a', 32));
    EXPECT_EQ(first, trimmed(a.label, 256));
    EXPECT_EQ(first, trimmed(a.collabel, 256));
    const zcnlevel &c = nd.level(1, run('c', 32));
    EXPECT_EQ(second, trimmed(c.label, 256));
    EXPECT_EQ(second, trimmed(c.collabel, 256));
    // A full first label leaves no room for the separator: the second piece is dropped whole.
    EXPECT_EQ((std::vector<std::string>{first, second, first}), nd.labels());
    // Names: a prefix of 32 - min(250, 32) = 0, so the level text's first 32 characters.
    EXPECT_EQ((std::vector<std::string>{run('a', 32), run('c', 32), run('a', 32)}), nd.names());
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
}

// Label prefixes and separators of the variable records change the composition.
TEST(ClassLevelNames, LabelPrefixesAndSeparators) {
  struct Case {
    const char *what;
    int32_t lprefix;
    const char *sep;
    std::string level;  // the label of lab40's first level
  };
  const std::string label40 = "Forty characters of the variable's label";
  const std::vector<Case> cases = {
      {"no variable label, no separator", 0, nullptr, run('a', 250)},
      {"5 characters fit exactly", 5, nullptr, "Forty " + run('a', 250)},
      // 10 + 1 + 250 is too long and is not balanced: the longer part shrinks.
      {"10 characters shrink the level", 10, nullptr, "Forty char " + run('a', 245)},
      {"a separator of three", 5, " = ", "Forty = " + run('a', 248)},
  };
  for (const Case &c : cases) {
    design_test::LevelsLibraryHost host;
    host.run([&] {
      NamedDesign nd("CLSNAMES", NamingModel{{lab40}, {}, {{{}, {0}, {}}}});
      ASSERT_TRUE(nd.prepared());
      nd.vars()[0].lprefix = c.lprefix;
      if (c.sep != nullptr) nd.vars()[0].sepnv = zcnsep{3, c.sep};
      nd.name();
      const zcnlevel &a = nd.level(0, run('a', 32));
      EXPECT_EQ(c.level, trimmed(a.label, 256)) << c.what;
      EXPECT_EQ(c.level, trimmed(a.collabel, 256)) << c.what;
    });
    EXPECT_FALSE(host.last_step().failed()) << host.messages();
  }
}

}  // namespace

}  // namespace clsnames_test
