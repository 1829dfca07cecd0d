// Column names of constructed effects by kind, full-rank mode and parameterization.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/constructed/cefnames.h"
#include "design/constructed/cefopt.h"
#include "tests/design/design_fixture.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace {

using design_test::ClassSpec;
using design_test::EffectSpec;
using design_test::TestDesign;

// One effect per case over a fixed design of two continuous variables and one CLASS variable; the
// counts decide how many of them are constituents.
struct Case {
  const char *what;
  int32_t kind;
  int32_t nnum, ncls;  // constituents: continuous x, z; CLASS a (3 levels)
  int32_t param;       // of a
  uint8_t flags;
  int32_t splcols;  // spline columns per variable
  uint8_t nonames;
  std::vector<std::string> names;
};

// Builds the effect, has it named, and returns the column names with "-" for a null text.
// `longest` is set only if the step runs to its end.
std::vector<std::string> names_of(const Case &c, int32_t *longest) {
  std::vector<std::string> out;
  zuv::test::TestHost host;
  host.run([&] {
    ClassSpec a(3, c.param);
    // The trailing blanks of "lo  " must not appear in a name: the expected text is a:lo.
    a.texts = {"lo  ", "mid", "high"};
    TestDesign td({a}, 2, {EffectSpec{}}, c.flags);
    td.set_range(0, 0, 1), td.set_range(1, 0, 1);
    zdesinfo *d = td.design();
    d->vars[0].desc->name = "x", d->vars[0].desc->namelen = 1;
    d->vars[1].desc->name = "z", d->vars[1].desc->namelen = 1;
    d->classes[0].desc->name = "a", d->classes[0].desc->namelen = 1;
    int32_t num[] = {0, 1}, cls[] = {0};
    zcefdesc opts{};
    opts.splcols = c.splcols;
    opts.splnonames = c.nonames;
    zcef cef{};
    cef.kind = c.kind;
    cef.nnum = c.nnum, cef.num = num, cef.ncls = c.ncls, cef.cls = cls;
    cef.opts = &opts;
    const int32_t fr = (c.flags & zdes_fullrank) != 0 ? 1 : 0;
    // The column count is set by hand because no data pass runs here. A full-rank collection of x
    // and a has 1 + 1 * (3 - 1) = 3 columns.
    cef.ncols = c.kind == zcef_spline   ? c.nnum * c.splcols
                : c.kind == zcef_lookup ? 3 - fr
                                        : c.nnum + c.ncls * (3 - fr);
    d->cefs = &cef, d->ncef = 1;
    zcefnams(td.ctx(), 0, nullptr);
    // Keeping the array's address makes it visible if the second call allocated the names anew.
    char **first = cef.levtexts;
    zcefname(td.ctx(), &cef);
    EXPECT_EQ(first, cef.levtexts) << "a second call keeps the names";
    for (int32_t k = 0; k < cef.ncols; ++k) {
      out.emplace_back(cef.levtexts[k] != nullptr ? std::string(cef.levtexts[k], static_cast<size_t>(cef.levlens[k]))
                                                  : "-");
    }
    *longest = cef.maxlevlen;
  });
  EXPECT_FALSE(host.last_step().failed()) << host.messages();
  return out;
}

TEST(ConstructedEffectNames, ByKind) {
  // Names carry a variable prefix in collections and in splines of several variables, but not in
  // lookups or one-variable splines. The opoly and oeff cases number their columns instead of
  // using level texts.
  const std::vector<Case> cases = {
      {"collection", zcef_collection, 2, 1, zpar_eff, 0, 0, 0, {"x", "z", "a:lo", "a:mid", "a:high"}},
      {"collection full rank", zcef_collection, 1, 1, zpar_eff, zdes_fullrank, 0, 0, {"x", "a:lo", "a:mid"}},
      {"collection pattern", zcef_collection, 0, 1, zpar_opoly, 0, 0, 0, {"a:OPOLY1", "a:OPOLY2", "a:OPOLY3"}},
      {"spline one variable", zcef_spline, 1, 0, zpar_eff, 0, 3, 0, {"1", "2", "3"}},
      {"spline two variables", zcef_spline, 2, 0, zpar_eff, 0, 2, 0, {"x:1", "x:2", "z:1", "z:2"}},
      {"spline without names", zcef_spline, 1, 0, zpar_eff, 0, 2, 1, {"-", "-"}},
      {"lookup", zcef_lookup, 1, 1, zpar_ref, 0, 0, 0, {"lo", "mid", "high"}},
      {"lookup full rank", zcef_lookup, 1, 1, zpar_oeff, zdes_fullrank, 0, 0, {"OEFF1", "OEFF2"}},
      {"multimember", zcef_multimember, 0, 1, zpar_eff, 0, 0, 0, {"-", "-", "-"}},
  };
  // In the order of the cases, the length of the longest name: a:high gives 6, a:OPOLY1 gives 8,
  // and effects without names give 0.
  const std::vector<int32_t> longest = {6, 5, 8, 1, 3, 0, 4, 5, 0};
  for (size_t i = 0; i < cases.size(); ++i) {
    // -1 is no possible length, so a step that stopped early cannot pass for an effect without
    // names.
    int32_t got = -1;
    EXPECT_EQ(cases[i].names, names_of(cases[i], &got)) << cases[i].what;
    EXPECT_EQ(longest[i], got) << cases[i].what;
  }
}

}  // namespace
