// Design rows of a 12-row data set against R's model.matrix (fixtures/design/make_rows.R):
// CLASS variables A and B of 3 levels and a continuous x, under effect coding with the last
// level as reference (R's sum contrasts) and reference coding with the first (R's treatment
// contrasts). R orders an interaction's columns with its first factor fastest; each line of
// the fixture names the factor columns, which place it among ours.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/design/design_fixture.h"
#include "tests/support/test_host.h"

namespace {

using design_test::EffectSpec;
using design_test::TestDesign;

constexpr int32_t A = 0, B = 1, x = 0;

struct Term {
  std::string r;  // R's term label
  EffectSpec effect;
};

const std::map<std::string, std::vector<Term>> &models() {
  static const std::map<std::string, std::vector<Term>> m = {
      {"A", {{"Intercept", {}}, {"A", {{}, {A}, {}}}}},
      {"AxB", {{"Intercept", {}}, {"A", {{}, {A}, {}}}, {"B", {{}, {B}, {}}}, {"A:B", {{}, {A, B}, {}}}}},
      {"BinA", {{"Intercept", {}}, {"A", {{}, {A}, {}}}, {"A:B", {{}, {B}, {A}}}}},
      {"xA", {{"Intercept", {}}, {"x", {{x}, {}, {}}}, {"A", {{}, {A}, {}}}, {"x:A", {{x}, {A}, {}}}}},
      {"xx", {{"Intercept", {}}, {"x", {{x}, {}, {}}}, {"x:x", {{x, x}, {}, {}}}}},
      {"xinA", {{"Intercept", {}}, {"A", {{}, {A}, {}}}, {"A:x", {{x}, {}, {A}}}}},
      // A|B as the bar expands it
      {"AbarB", {{"Intercept", {}}, {"A", {{}, {A}, {}}}, {"B", {{}, {B}, {}}}, {"A:B", {{}, {A, B}, {}}}}},
      {"xAB",
       {{"Intercept", {}},
        {"x", {{x}, {}, {}}},
        {"A", {{}, {A}, {}}},
        {"B", {{}, {B}, {}}},
        {"x:A", {{x}, {A}, {}}},
        {"x:B", {{x}, {B}, {}}},
        {"A:B", {{}, {A, B}, {}}},
        {"x:A:B", {{x}, {A, B}, {}}}}},
  };
  return m;
}

std::vector<std::string> split(const std::string &line, char sep) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, sep)) out.push_back(field);
  if (!line.empty() && line.back() == sep) out.emplace_back();
  return out;
}

std::vector<std::vector<std::string>> read_csv(const std::string &name) {
  std::ifstream in(zuv::test::source_path("tests/fixtures/design/" + name));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) rows.push_back(split(line, ','));
  return rows;
}

// Our column of an R column: the nesting combination slowest, then the crossed members'
// coding columns, the last member fastest.
int32_t our_column(TestDesign &d, int32_t e, const std::string &index) {
  std::map<int32_t, int32_t> at;  // CLASS entry -> its column or level
  for (const std::string &part : split(index, ';')) {
    if (part.empty()) continue;
    at[part[0] == 'A' ? A : B] = std::stoi(part.substr(2));
  }
  const zeffect &eff = d.effect(e);
  int64_t nest = 0, cross = 0, h = 1;
  for (int32_t k = 0; k < eff.nnest; ++k) nest = nest * d.design()->classes[eff.nest[k]].nlevels + at.at(eff.nest[k]);
  for (int32_t k = 0; k < eff.ncross; ++k) {
    const int32_t c = d.design()->classes[eff.cross[k]].nlevels - 1;
    cross = cross * c + at.at(eff.cross[k]);
    h *= c;
  }
  return eff.firstcol + static_cast<int32_t>(nest * h + cross);
}

TEST(DesignRowsAgainstR, EveryModelAndCodingColumnByColumn) {
  const auto data = read_csv("data.csv");
  const auto lines = read_csv("rows.csv");
  ASSERT_EQ(data.size(), 12u);
  ASSERT_EQ(lines.size(), 1512u);

  // model -> coding -> observation -> (R term, index, value)
  std::map<std::string, std::map<std::string, std::vector<std::vector<std::vector<std::string>>>>> byobs;
  for (const auto &l : lines) {
    auto &obs = byobs[l[0]][l[1]];
    obs.resize(12);
    obs[static_cast<size_t>(std::stoi(l[2]))].push_back(l);
  }
  ASSERT_EQ(byobs.size(), models().size());

  for (const auto &[model, terms] : models()) {
    for (const std::string coding : {"sum", "treatment"}) {
      SCOPED_TRACE(model + " " + coding);
      const bool sum = coding == "sum";
      const design_test::ClassSpec cls(3, sum ? zpar_eff : zpar_ref, sum ? 2 : 0);
      std::vector<EffectSpec> effects;
      std::map<std::string, int32_t> effect_of;
      for (const Term &t : terms) {
        effect_of[t.r] = static_cast<int32_t>(effects.size());
        effects.push_back(t.effect);
      }
      TestDesign d({cls, cls}, 1, effects);
      for (int32_t i = 0; i < 12; ++i) {
        const auto &v = data[static_cast<size_t>(i)];
        d.observe({std::stoi(v[0]), std::stoi(v[1])}, {std::stod(v[2])});
        const std::vector<double> row = d.row();
        const auto &expected = byobs.at(model).at(coding)[static_cast<size_t>(i)];
        ASSERT_EQ(expected.size(), row.size()) << "observation " << i;
        std::vector<int32_t> seen(row.size(), 0);
        for (const auto &l : expected) {
          const int32_t c = our_column(d, effect_of.at(l[3]), l[4]);
          ASSERT_LT(c, static_cast<int32_t>(row.size()));
          seen[c] += 1;
          EXPECT_EQ(row[c], std::stod(l[5])) << "observation " << i << " term " << l[3] << " " << l[4];
        }
        for (size_t c = 0; c < seen.size(); ++c) EXPECT_EQ(seen[c], 1) << "column " << c;
      }
    }
  }
}

}  // namespace
