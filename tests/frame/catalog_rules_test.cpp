// The procedure's catalogue texts against the rules of the places they go: each message's
// severity and placeholders match what the procedure passes, names and labels fit their
// fields, default variable names are valid names, and texts that go into quoted lists hold no
// single quote.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zuv/runtime/catalog.h"

namespace {

using zuv::Catalog;
using zuv::CatalogEntry;
using zuv::Severity;

struct Rule {
  Severity severity;
  const char *args;  // the kinds the procedure passes, in order
};

constexpr Severity T = Severity::text, N = Severity::note, W = Severity::warning, E = Severity::error;

// Every message of catalogue 1049 the procedure uses, with what it passes.
const std::map<int, Rule> &rules_1049() {
  static const std::map<int, Rule> rules = [] {
    std::map<int, Rule> r;
    const int plain[] = {32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  50,  51,
                         52,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  68,  69,  70,  71,  72,
                         73,  82,  83,  90,  91,  92,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106,
                         108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 124, 125, 126,
                         127, 128, 129, 131, 132, 133, 134, 135, 136, 137, 151, 152, 153, 154, 155, 156, 157, 158};
    for (int n : plain) r[n] = {T, ""};
    r[74] = {T, "d"};
    // The graphs' group names and labels, render labels, axis labels and names.
    for (int n = 13; n <= 31; ++n) r[n] = {T, ""};
    for (int n : {80, 81, 84, 85, 86, 87, 88, 89, 138, 139, 145}) r[n] = {T, ""};
    for (int n : {93, 94, 140, 141, 142, 143, 144, 146, 147, 148, 149, 150}) r[n] = {T, "s"};
    r[159] = {T, "d"};
    r[221] = r[255] = {W, ""};
    r[75] = r[76] = {T, "s"};
    r[77] = r[78] = {T, "ss"};
    r[80] = r[81] = {T, ""};
    r[79] = {T, "f"};
    // Notes: they do not raise the procedure's status.
    r[161] = {N, "s"};
    r[167] = {N, ""};
    r[212] = {N, ""};
    // The Mahalanobis notes and the lowered number of controls: notes, though the procedure
    // raises its status to 4 with them.
    r[256] = {N, ""};
    r[257] = {N, "s"};
    r[258] = r[263] = {N, "dd"};  // the number asked, the number used
    // Warnings: each raises the status to 4.
    const int warnings[] = {163, 169, 177, 181, 190, 191, 192, 195, 196, 203, 204,
                            206, 209, 210, 211, 215, 216, 217, 218, 219, 220};
    for (int n : warnings) r[n] = {W, ""};
    r[181] = {W, "s"};
    for (int n : {250, 255, 259, 260, 261}) r[n] = {W, ""};
    r[251] = r[262] = {W, "d"};
    r[280] = {N, "dd"};
    r[281] = {N, "sds"};  // the treatment, its number of levels, the first three
    r[282] = {N, "sds"};  // the PSDATA variable, the count, the observations
    r[283] = {N, "ff"};
    r[290] = {N, "dd"};
    r[291] = {W, "s"};
    r[310] = {N, "dd"};            // the number of controls to match, the controls the sets hold
    r[320] = {W, "d"};             // observations with scores numerically 0 or 1
    r[321] = r[322] = {W, "ss"};   // a level of one group only, its variable
    r[323] = r[324] = {W, "dss"};  // how many levels, their variable, the first ten
    r[325] = {N, "dd"};            // the observations not used, of those read
    r[326] = {N, "sds"};           // a variable, the observations it excluded, the first three
    r[327] = {N, "sss"};           // the treated level, the treatment, the other level
    r[330] = r[331] = {T, "s"};    // the footnote of StdDiff, with what divides the differences
    for (int n : {332, 333, 334, 335}) r[n] = {T, ""};
    r[264] = {E, "fzz"};
    for (int n : {170, 176, 193, 194, 197, 205, 207, 208, 213}) r[n] = {W, "s"};
    r[171] = {W, "ss"};
    r[201] = {W, "ss"};
    r[223] = r[226] = {W, "s"};
    r[230] = r[231] = {W, "d"};
    r[232] = r[233] = {W, ""};
    for (int n = 240; n <= 247; ++n) r[n] = {W, "d"};  // the strata: their number or a stratum
    for (int n : {222, 224, 225, 228, 229, 236, 237, 238, 239}) r[n] = {E, ""};
    r[234] = r[235] = {E, "f"};
    r[227] = {E, "s"};
    r[200] = r[202] = {W, "sss"};
    // Failures.
    for (int n : {160, 162, 165, 166, 172, 173, 175, 183, 186, 187, 188, 189}) r[n] = {E, ""};
    for (int n : {164, 168, 174}) r[n] = {E, "s"};
    for (int n : {178, 179, 182}) r[n] = {E, "ss"};
    r[184] = {E, "f"};
    // Matching that failed for a BY group.
    for (int n : {248, 249, 252, 253, 254}) r[n] = {E, ""};
    r[300] = {E, "sfd"};
    r[301] = {E, "sd"};
    return r;
  }();
  return rules;
}

std::string kinds(const CatalogEntry &e) {
  std::string out;
  int expected = 1;
  for (const zuv::Placeholder &p : e.args) {
    if (p.number != expected++) return "out of order";
    out += p.kind;
  }
  return out;
}

const CatalogEntry &entry(const Catalog &c, int catalogue, int number) {
  const CatalogEntry *e = c.find(catalogue, number);
  static const CatalogEntry missing{Severity::text, "(missing)", {}};
  if (e == nullptr) ADD_FAILURE() << catalogue << "/" << number << " is not in the catalogue";
  return e != nullptr ? *e : missing;
}

bool valid_name(const std::string &s) {
  if (s.empty() || s.size() > 32 || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char ch : s) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
  }
  return true;
}

// A message with one counted-text argument, formatted the way qvmsgfmt does, cut to size.
std::string formatted(const CatalogEntry &e, const std::string &arg, size_t size) {
  std::vector<zuv::MessageArg> args(1);
  args[0].text = arg;
  std::string text = zuv::render(e, args).text;
  return text.substr(0, std::min(text.size(), size));
}

TEST(CatalogRules, EveryProcedureMessageHasItsSeverityAndArguments) {
  const Catalog c = Catalog::embedded();
  for (const auto &[number, rule] : rules_1049()) {
    const CatalogEntry &e = entry(c, 1049, number);
    EXPECT_EQ(zuv::severity_name(rule.severity), std::string(zuv::severity_name(e.severity))) << "1049/" << number;
    EXPECT_EQ(rule.args, kinds(e)) << "1049/" << number << ": " << e.text;
  }
  // Nothing in the catalogue that the procedure does not use; the notes with which it raises
  // its status are marked so, and no other message is.
  const std::set<int> raising = {256, 258, 263, 310};
  for (const auto &[key, e] : c.numbered()) {
    if (key.first == 1049) {
      EXPECT_TRUE(rules_1049().count(key.second)) << "1049/" << key.second << " has no rule";
    }
    EXPECT_EQ(key.first == 1049 && raising.count(key.second) > 0, e.raises_status) << key.first << "/" << key.second;
  }
  EXPECT_EQ(Severity::note, entry(c, 210, 1100).severity);
  EXPECT_EQ("", kinds(entry(c, 210, 1100)));
  EXPECT_EQ(Severity::warning, entry(c, 210, 1104).severity);
  EXPECT_EQ("", kinds(entry(c, 210, 1104)));
  for (int n : {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
    const CatalogEntry &e = entry(c, 0, n);
    EXPECT_EQ(Severity::text, e.severity) << "0/" << n;
    EXPECT_EQ("", kinds(e)) << "0/" << n;
    EXPECT_LE(e.text.size(), 256u) << "0/" << n;
  }
}

TEST(CatalogRules, NamesAndLabelsFitWhereTheyGo) {
  const Catalog c = Catalog::embedded();
  // Output groups: names of at most 32 characters, labels of at most 256.
  for (int n : {32, 34}) {
    EXPECT_LE(entry(c, 1049, n).text.size(), 32u) << n;
    EXPECT_TRUE(valid_name(entry(c, 1049, n).text)) << n;
  }
  for (int n : {33, 35, 151}) EXPECT_LE(entry(c, 1049, n).text.size(), 256u) << n;
  // Default names of the output variables are valid names.
  for (int n : {95, 96, 97, 98}) EXPECT_TRUE(valid_name(entry(c, 1049, n).text)) << n << ": " << entry(c, 1049, n).text;
  // Labels of the output variables and of the data set.
  for (int n = 152; n <= 158; ++n) EXPECT_LE(entry(c, 1049, n).text.size(), 256u) << n;
  // ID column names: a name of up to 30 characters keeps every character in the 32-byte field,
  // and the treated and control columns of a 32-character name still differ.
  const std::string thirty(30, 'x'), longest(32, 'y');
  for (int n : {75, 76}) {
    const std::string f = formatted(entry(c, 1049, n), thirty, 32);
    EXPECT_NE(std::string::npos, f.find(thirty)) << n << ": " << f;
  }
  EXPECT_NE(formatted(entry(c, 1049, 75), longest, 32), formatted(entry(c, 1049, 76), longest, 32));
  EXPECT_NE(formatted(entry(c, 1049, 75), "age", 32), formatted(entry(c, 1049, 76), "age", 32));
  // The sample labels of the Obs column fit its 64-character slot.
  for (int n : {58, 61, 64, 66, 69, 72}) EXPECT_LE(entry(c, 1049, n).text.size(), 64u) << n;
}

TEST(CatalogRules, GraphTextsFitWhereTheyGo) {
  const Catalog c = Catalog::embedded();
  // The graph families' output groups: valid names, labels of at most 256 characters.
  for (int n = 14; n <= 30; n += 2) {
    if (n == 22) continue;  // the weight cloud's label; it has no group of its own
    EXPECT_TRUE(valid_name(entry(c, 1049, n).text)) << n << ": " << entry(c, 1049, n).text;
    EXPECT_LE(entry(c, 1049, n + 1).text.size(), 256u) << n + 1;
  }
  // Names copied into the 32-character description slot.
  for (int n : {84, 85, 86}) EXPECT_LE(entry(c, 1049, n).text.size(), 32u) << n;
  // A panel suffix is formatted into 8 characters: two-digit panel numbers keep their digits.
  std::vector<zuv::MessageArg> args(1);
  for (int panel : {1, 99}) {
    args[0] = zuv::number_arg(panel);
    const std::string text = zuv::render(entry(c, 1049, 159), args).text;
    EXPECT_LE(text.size(), 8u) << text;
    EXPECT_NE(std::string::npos, text.find(std::to_string(panel))) << text;
  }
}

TEST(CatalogRules, TextsOfQuotedListsHoldNoSingleQuote) {
  const Catalog c = Catalog::embedded();
  // The score names of the std-diff plot's name list, the sample labels of the plots' group
  // lists and the treatment groups of the clouds' tick lists are written between single quotes.
  for (int n : {82, 83, 58, 61, 64, 69, 72, 80, 81}) {
    EXPECT_EQ(std::string::npos, entry(c, 1049, n).text.find('\'')) << n;
  }
}

TEST(CatalogRules, LevelizationMessagesHaveTheirSeverityAndArguments) {
  const Catalog c = Catalog::embedded();
  const std::map<std::pair<int, int>, Rule> rules = [] {
    std::map<std::pair<int, int>, Rule> r;
    r[{172, 14}] = {W, "sd"};   // variable name, formatted width
    r[{172, 394}] = {E, "s"};   // variable name
    r[{172, 398}] = {N, "ss"};  // variable name, its only level
    r[{172, 405}] = {E, ""};
    for (int n = 43; n <= 56; ++n) r[{174, n}] = {E, ""};
    r[{174, 66}] = {E, ""};
    r[{174, 85}] = {E, "s"};  // constructed effect name
    return r;
  }();
  for (const auto &[key, rule] : rules) {
    const CatalogEntry &e = entry(c, key.first, key.second);
    EXPECT_EQ(zuv::severity_name(rule.severity), std::string(zuv::severity_name(e.severity)))
        << key.first << "/" << key.second;
    EXPECT_EQ(rule.args, kinds(e)) << key.first << "/" << key.second << ": " << e.text;
  }
}

TEST(CatalogRules, ConstructedEffectMessagesHaveTheirSeverityAndArguments) {
  const Catalog c = Catalog::embedded();
  // What the EFFECT-statement passes and knot placement pass: s a name, d a count, f a value.
  const std::map<int, Rule> rules = {
      {23, {E, "s"}}, {24, {E, "s"}}, {25, {E, "s"}},  {26, {W, ""}},   {27, {W, ""}},  {28, {W, ""}},
      {29, {W, ""}},  {60, {W, ""}},  {61, {E, "dd"}}, {62, {W, "sd"}}, {63, {E, "s"}}, {64, {N, "s"}},
      {65, {N, "s"}}, {67, {E, "s"}}, {70, {W, "s"}},  {71, {W, "s"}},  {68, {W, ""}},  {69, {E, "s"}},
      {72, {N, "s"}}, {73, {E, "s"}}, {74, {E, "ss"}}, {75, {E, "s"}},  {76, {E, "s"}}, {81, {E, "dds"}},
      {86, {N, "s"}}, {87, {W, "s"}}, {88, {W, "s"}},  {90, {E, "s"}},  {91, {E, "s"}}, {95, {W, ""}},
      {96, {E, "f"}},
  };
  for (const auto &[number, rule] : rules) {
    const CatalogEntry &e = entry(c, 174, number);
    EXPECT_EQ(zuv::severity_name(rule.severity), std::string(zuv::severity_name(e.severity))) << "174/" << number;
    EXPECT_EQ(rule.args, kinds(e)) << "174/" << number << ": " << e.text;
  }
}

}  // namespace
