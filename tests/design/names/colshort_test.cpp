// Short column names and labels of one effect, and the level text of one combination row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "design/names/colshort.h"
#include "tests/design/design_fixture.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace colshort_test {

namespace {

using design_test::ClassSpec;
using design_test::EffectSpec;
using design_test::TestDesign;

// One effect with its combination rows and the texts expected for it. A row holds a zero-based
// level index per CLASS member, so {2, 1} over A and B means "high" and "yy"; names and labels
// have one entry per row.
struct Case {
  const char *what;
  std::vector<int32_t> cross, nest;  // CLASS entries: 0 A (lo, mid, high), 1 B (x, yy)
  int32_t param_a;
  std::vector<std::vector<int32_t>> rows;
  uint8_t mode;  // short-name mode byte
  bool generated;
  const char *prefix;
  bool a_notext;
  std::vector<std::string> names, labels;
};

struct Result {
  std::vector<std::string> names, labels;
  int32_t maxname = 0, maxlabel = 0;
  std::vector<int32_t> written, needed;
  std::vector<std::string> texts;  // zcollab's text of each row
};

Result run(const Case &c) {
  Result r;
  zuv::test::TestHost host;
  host.run([&] {
    ClassSpec a(3, c.param_a), b(2);
    a.texts = {"lo", "mid", "high"};
    b.texts = {"x", "yy"};
    TestDesign td({a, b}, 0, {EffectSpec{{}, c.cross, c.nest}}, 0);
    zdesinfo *d = td.design();
    d->classes[0].notext = c.a_notext ? 1 : 0;
    d->namesep = '*';
    d->shortnames = c.mode;
    d->nounique = c.generated ? 1 : 0;
    // The prefix length counts the terminating NUL, so "col" gives 4. The comma keeps both
    // assignments under the if.
    if (c.prefix != nullptr) d->genprefix = c.prefix, d->genprefixlen = static_cast<int32_t>(std::strlen(c.prefix)) + 1;
    std::vector<int32_t> tab;
    // The rows are laid end to end: {0, 0} and {2, 1} become 0, 0, 2, 1, and with a tabwidth of 2
    // row j starts at 2 * j.
    for (const auto &row : c.rows) tab.insert(tab.end(), row.begin(), row.end());
    zeffect &e = td.effect(0);
    // The same display name serves each case, even one with a single member, which is why the
    // expected labels all start with "A*B".
    char dname[] = "A*B";
    e.name = dname;
    e.firstcol = 0;
    e.ncols = static_cast<int32_t>(c.rows.size());
    e.curtab = tab.data();
    e.tabwidth = e.nclsm;
    d->ncols = e.ncols;
    std::vector<char *> names(static_cast<size_t>(e.ncols)), labels(names.size());
    d->colnames = names.data(), d->collabels = labels.data();
    // The 6 is the width for display names. Mode 1 pads to it, so "A*B" gets three blanks and then
    // the separating one before "mid"; mode 2 uses a single blank.
    zshrtnam(d, td.pool().pool(), 0, 6);
    for (size_t j = 0; j < names.size(); ++j) {
      r.names.emplace_back(names[j]), r.labels.emplace_back(labels[j]);
      char buf[64];
      r.written.push_back(zcollab(d, &e, buf, tab.data() + j * static_cast<size_t>(e.tabwidth)));
      // zcollab returns the length it wrote, and the text is taken by that length since buf is not
      // cleared beforehand.
      r.texts.emplace_back(buf, static_cast<size_t>(r.written.back()));
      r.needed.push_back(zcollablen(d, &e, tab.data() + j * static_cast<size_t>(e.tabwidth)));
    }
    r.maxname = d->maxname, r.maxlabel = d->maxlabel;
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
  return r;
}

TEST(ShortColumnNames, NamesAndLabels) {
  // Generated names number the columns from 1 and replace the name only; the label keeps its level
  // text.
  const std::vector<Case> cases = {
      {"crossed",
       {0, 1},
       {},
       zpar_eff,
       {{0, 0}, {2, 1}},
       2,
       false,
       nullptr,
       false,
       {"A_B_lo_x", "A_B_high_yy"},
       {"A*B lo*x", "A*B high*yy"}},
      {"level text at the width", {0}, {}, zpar_eff, {{1}}, 1, false, nullptr, false, {"A_B____mid"}, {"A*B    mid"}},
      {"nested", {}, {0, 1}, zpar_ref, {{1, 0}}, 2, false, nullptr, false, {"A_B_mid_x"}, {"A*B mid*x"}},
      {"pattern",
       {0},
       {},
       zpar_opoly,
       {{0}, {2}},
       2,
       false,
       nullptr,
       false,
       {"A_B_OPOLY1", "A_B_OPOLY3"},
       {"A*B OPOLY1", "A*B OPOLY3"}},
      {"left out of level text", {0, 1}, {}, zpar_eff, {{0, 1}}, 2, false, nullptr, true, {"A_B_yy"}, {"A*B*yy"}},
      {"generated", {0}, {}, zpar_eff, {{0}, {1}}, 2, true, nullptr, false, {"_X1", "_X2"}, {"A*B lo", "A*B mid"}},
      {"generated with prefix",
       {0},
       {},
       zpar_eff,
       {{0}, {1}},
       2,
       true,
       "col",
       false,
       {"col1", "col2"},
       {"A*B lo", "A*B mid"}},
  };
  for (const Case &c : cases) {
    const Result r = run(c);
    EXPECT_EQ(c.names, r.names) << c.what;
    EXPECT_EQ(c.labels, r.labels) << c.what;
    size_t longest_name = 0, longest_label = 0;
    for (const auto &n : c.names) longest_name = std::max(longest_name, n.size());
    for (const auto &l : c.labels) longest_label = std::max(longest_label, l.size());
    // The stored maxima count characters without the NUL, so "A_B_high_yy" gives 11.
    EXPECT_EQ(static_cast<int32_t>(longest_name), r.maxname) << c.what;
    EXPECT_EQ(static_cast<int32_t>(longest_label), r.maxlabel) << c.what;
    for (size_t j = 0; j < r.written.size(); ++j) {
      // zcollablen is held to an upper bound for the text, not to its exact length.
      EXPECT_LE(r.written[j], r.needed[j]) << c.what;
      // The row's level text is the label after the display name.
      if (c.mode == 2) {
        // Position 3 skips "A*B"; the rest includes the leading blank or separator, as in " lo*x"
        // or "*yy". Mode 1 is left out because its padding stands in between.
        EXPECT_EQ(c.labels[j].substr(3), r.texts[j]) << c.what;
      }
    }
  }
}

}  // namespace

}  // namespace colshort_test
