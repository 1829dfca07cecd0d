// PSMODEL statements run through the real host parser, the module's grammar and its effect
// parser against LEVELS.STUDY: the parsed effects with their names and members, the numeric
// and CLASS lists of the main node, the messages and the step's failure; then the design
// record zdesign builds from the parsed statements.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/services.h"
#include "design/record/design.h"
#include "frame/options.h"
#include "frame/parsectl.h"
#include "levels/effparse.h"
#include "statement_names.h"
#include "tests/support/effect_fixture.h"
#include "zuv/runtime/log.h"
#include "zuv/runtime/session.h"
#include "zuv/runtime/step.h"

namespace {

using levels_test::LevelsHost;

// LEVELS.STUDY: t a b c d x x1 x2 x3 re1 re2 name region grade and two 30-character
// covariate names; name and region are character.
const char kProc[] = "proc quarnel data=levels.study;\n";

// A failed look-up gives "?" and the number, so it shows up as a difference in the compared text.
// The name is cut at namelen and not read up to a null byte.
std::string var_name(void *ds, int32_t varnum) {
  qvvardesc *d = nullptr;
  if (qvvarinfo(ds, varnum, &d) != 0 || d == nullptr) return "?" + std::to_string(varnum);
  return std::string(d->name, static_cast<size_t>(d->namelen));
}

// The slot's data is an array of variable numbers. They are joined by single blanks in slot order,
// and an empty slot gives an empty string.
std::string slot_names(void *ds, const qvstmtslot &s) {
  std::string out;
  const auto *nums = static_cast<const int32_t *>(s.data);
  for (int32_t i = 0; i < s.n.count; ++i) out += (i ? " " : "") + var_name(ds, nums[i]);
  return out;
}

// An effect as its name and members, such as "a*b(c) = cross a b nest c".
std::string effect_text(void *ds, const qvstmt *main, const zeffspec *e) {
  std::string out = e->name != nullptr ? std::string(e->name, static_cast<size_t>(e->namelen)) : "?";
  out += " =";
  // The entries are positions, counted from 0, in the main node's variable lists and not variable
  // numbers: continuous members point into slot 1, crossed and nested ones into slot 2. For "a*x"
  // after "class a b c d" both positions are 0, and the text is "x*a = cont x cross a". A kind
  // without members adds no label.
  auto members = [&](const char *label, int32_t n, const int32_t *entries, int32_t slot) {
    if (n == 0) return;
    out += std::string(" ") + label;
    const auto *nums = static_cast<const int32_t *>(main->slots[slot].data);
    for (int32_t i = 0; i < n; ++i) out += " " + var_name(ds, nums[entries[i]]);
  };
  members("cont", e->ncont, e->cont, 1);
  members("cross", e->ncross, e->cross, 2);
  members("nest", e->nnest, e->nest, 2);
  return out;
}

// Statement names are compared over eight characters, blank included, so a longer name that starts
// with PSMODEL does not match. Returns the first match, or null when the step has no such
// statement.
const qvstmt *psmodel_node(const zparsectl *ctl) {
  for (const qvstmt *s = ctl->first; s != nullptr; s = s->next) {
    if (std::memcmp(s->name, "PSMODEL ", 8) == 0) return s;
  }
  return nullptr;
}

struct Parsed {
  std::vector<std::string> effects;  // the PSMODEL node's effect vector
  std::string numeric, classes;      // slots 1 and 2 of the main node
  std::string messages;
  // Empty when the step did not fail.
  std::optional<int32_t> failure;
};

// Parses a step the way option processing does; what follows the parse runs in `then`.
Parsed parse(LevelsHost &host, const std::string &statements, const std::function<void(zparsectl *)> &then = nullptr) {
  Parsed p;
  zuv::Step &step = host.run(
      [&] {
        // Has to run before the statements are parsed.
        zparseinit();
        zparsectl *ctl = qrn_parse_statements();
        // The first node of the chain is the main one; its two slots collect the variables of all
        // statements, so they are read after the whole step is parsed.
        p.numeric = slot_names(ctl->dataset, ctl->first->slots[qrn_slot_continuous]);
        p.classes = slot_names(ctl->dataset, ctl->first->slots[qrn_slot_class]);
        // Steps without a PSMODEL statement leave the effect list empty.
        if (const qvstmt *m = psmodel_node(ctl); m != nullptr) {
          const qvstmtslot &s = m->slots[qrn_slot_model_effects];
          auto *effects = static_cast<zeffspec *const *>(s.data);
          for (int32_t i = 0; i < s.n.count; ++i) {
            p.effects.push_back(effect_text(ctl->dataset, ctl->first, effects[i]));
          }
        }
        // Raised only after the lists and effects are copied into p, so the cases with an error
        // can still compare what was parsed up to it.
        if (ctl->errors != 0) qvfail(ctl->errors, 0);
        if (then) then(ctl);
      },
      std::string(kProc) + statements);
  // Messages and failure are read once the step has ended, because the failure is raised inside
  // it.
  p.messages = host.messages();
  p.failure = step.failure();
  return p;
}

struct Case {
  const char *statements;
  std::vector<std::string> effects;
  const char *numeric;
  const char *classes;
  const char *message;             // a message the step must give, or null for none
  std::optional<int32_t> failure;  // the step's failure code
};

TEST(PsmodelEffects, FromStatementTextToEffectRecords) {
  const char *cls = "class a b c d;\n";
  // Effects are expected in the order they arise. A bar adds the new variable and then its
  // crossings with what came before, so a|b|c gives a, b, a*b, c, a*c, b*c, a*b*c, and @2 drops
  // the last. Repeats are dropped, and a*a shrinks to a, while x*x stays a square. The name of the
  // two long covariates is cut to 40 characters: 19, the star and 20.
  const std::vector<Case> cases = {
      {"psmodel t = a b a*c;", {"a = cross a", "b = cross b", "a*c = cross a c"}, "", "a b c d", nullptr, std::nullopt},
      {"psmodel t = a*b b*a;", {"a*b = cross a b"}, "", "a b c d", nullptr, std::nullopt},
      {"psmodel t = a*a;", {"a = cross a"}, "", "a b c d", nullptr, std::nullopt},
      {"psmodel t = x*x;", {"x*x = cont x x"}, "x", "a b c d", nullptr, std::nullopt},
      {"psmodel t = x a*x;", {"x = cont x", "x*a = cont x cross a"}, "x", "a b c d", nullptr, std::nullopt},
      {"psmodel t = a(b);", {"a(b) = cross a nest b"}, "", "a b c d", nullptr, std::nullopt},
      {"psmodel t = a*b(c d);", {"a*b(c*d) = cross a b nest c d"}, "", "a b c d", nullptr, std::nullopt},
      {"psmodel t = a|b|c;",
       {"a = cross a", "b = cross b", "a*b = cross a b", "c = cross c", "a*c = cross a c", "b*c = cross b c",
        "a*b*c = cross a b c"},
       "",
       "a b c d",
       nullptr,
       std::nullopt},
      {"psmodel t = a|b|c@2;",
       {"a = cross a", "b = cross b", "a*b = cross a b", "c = cross c", "a*c = cross a c", "b*c = cross b c"},
       "",
       "a b c d",
       nullptr,
       std::nullopt},
      {"psmodel t = a@2;",
       {"a = cross a"},
       "",
       "a b c d",
       "WARNING: Line 3, column 14: An order limit applies",
       std::nullopt},
      {"psmodel t = x1-x3;",
       {"x1 = cont x1", "x2 = cont x2", "x3 = cont x3"},
       "x1 x2 x3",
       "a b c d",
       nullptr,
       std::nullopt},
      {"psmodel t = x3 x1-x3;",
       {"x3 = cont x3", "x1 = cont x1", "x2 = cont x2"},
       "x3 x1 x2",
       "a b c d",
       nullptr,
       std::nullopt},
      {"psmodel t = a--c;", {"a = cross a", "b = cross b", "c = cross c"}, "", "a b c d", nullptr, std::nullopt},
      {"psmodel t = x:;",
       {"x = cont x", "x1 = cont x1", "x2 = cont x2", "x3 = cont x3"},
       "x x1 x2 x3",
       "a b c d",
       nullptr,
       std::nullopt},
      // region begins with re as well, and is character.
      {"psmodel t = re:;",
       {"re1 = cont re1", "re2 = cont re2", "region = cont region"},
       "re1",
       "a b c d",
       "ERROR: Line 3, column 15: Variable region is character",
       2000},
      {"psmodel t = _numeric_;",
       {"t = cont t", "a = cross a", "b = cross b", "c = cross c", "d = cross d", "x = cont x", "x1 = cont x1",
        "x2 = cont x2", "x3 = cont x3", "re1 = cont re1", "re2 = cont re2", "grade = cont grade",
        "covariate_with_a_long_name_one = cont covariate_with_a_long_name_one",
        "covariate_with_a_long_name_two = cont covariate_with_a_long_name_two"},
       "t x x1 x2 x3 re1 re2 grade covariate_with_a_long_name_one covariate_with_a_long_name_two",
       "a b c d",
       nullptr,
       std::nullopt},
      {"psmodel t = covariate_with_a_long_name_one*covariate_with_a_long_name_two;",
       {"covariate_with_a_lo*covariate_with_a_lon = cont covariate_with_a_long_name_one "
        "covariate_with_a_long_name_two"},
       "covariate_with_a_long_name_one covariate_with_a_long_name_two",
       "a b c d",
       nullptr,
       std::nullopt},
      // The item's effect is added before its variables are checked.
      {"psmodel t = x name;",
       {"x = cont x", "name = cont name"},
       "x",
       "a b c d",
       "ERROR: Line 3, column 15: Variable name is character and cannot be used as a continuous effect.",
       2000},
      {"psmodel t = a zz;", {"a = cross a"}, "", "a b c d", "ERROR: Line 3, column 15: Variable zz not found.", 2000},
      {"psmodel t = a(x);",
       {},
       "x",
       "a b c d",
       "ERROR: Line 3, column 15: A continuous variable cannot be used for nesting.",
       2000},
      {"psmodel t = x1*x2-x3;",
       {},
       "x1 x2 x3",
       "a b c d",
       "ERROR: Line 3, column 19: Each end of a variable range must be a single variable.",
       2000},
      {"psmodel t = a|b-c;", {}, "", "a b c d", "ERROR: Line 3, column 17: An effect cannot combine", 2000},
      {"psmodel t = a*re:;", {}, "", "a b c d", "ERROR: Line 3, column 15: A name list with a colon", 2000},
  };
  for (const Case &c : cases) {
    // A new host for each case, so that messages and a failure cannot carry over from the one
    // before.
    LevelsHost host;
    const Parsed p = parse(host, std::string(cls) + c.statements);
    EXPECT_EQ(c.effects, p.effects) << c.statements;
    EXPECT_EQ(c.numeric, p.numeric) << c.statements;
    EXPECT_EQ(c.classes, p.classes) << c.statements;
    EXPECT_EQ(c.failure, p.failure) << c.statements << "\n" << p.messages;
    // Only a leading part of the message is compared in some cases, so the search accepts more
    // text after it.
    if (c.message != nullptr) {
      EXPECT_NE(std::string::npos, p.messages.find(c.message)) << c.statements << "\n" << p.messages;
    } else {
      // Without an expected message the step must say nothing at all, so a stray warning fails the
      // case.
      EXPECT_EQ("", p.messages) << c.statements;
    }
  }
}

TEST(PsmodelEffects, SemTraceGoesToTheLog) {
  LevelsHost host;
  // Set before the parse, since the trace is written while the effects are added.
  host.session().set_setting("DEBUG", "sem");
  const Parsed p = parse(host, "class a b; psmodel t = a|b a;");
  EXPECT_FALSE(p.failure.has_value()) << p.messages;
  const std::string &log = host.log().transcript();
  // The second a in the statement repeats an effect and brings out the duplicate line. The cross
  // variables 0 and 1 are the positions of a and b in the CLASS list, and the line breaks around
  // a*b require it to stand on a line alone. The order of the lines is not checked.
  for (const char *line :
       {"ADDEFF: Search the effect chain:", "Effect a: ", " Cross vars:    0    1", "Duplicate", "\na*b\n"}) {
    EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
  }
}

TEST(DesignFromStatements, PsdataStepAndPsmodelStep) {
  LevelsHost host;
  // No model: numeric entries from slot 1 (none) and CLASS entries from the CLASS list.
  Parsed p = parse(host, "class region grade c; psdata treatvar=t ps=x;", [](zparsectl *ctl) {
    zdesinfo d{};
    d.flags = zdes_noordnote | zdes_nostd;
    d.widthrule = -1;
    // The two slot numbers choose the variable lists of the main node, and -1 in place of the
    // effect slot asks for no effects.
    ASSERT_EQ(0, zdesign(&d, ctl->dataset, qrn_slot_continuous, qrn_slot_class, ctl->first, -1, 0, 0));
    EXPECT_EQ(0, d.nvars);
    ASSERT_EQ(3, d.nclass);
    EXPECT_EQ((std::vector<int32_t>{6, 7, 12}),
              (std::vector<int32_t>{d.classes[0].width, d.classes[1].width, d.classes[2].width}));
    // Each offset is the sum of the widths before it: 0, then 6, then 6 + 7 = 13. Adding the last
    // width of 12 gives the total of 25 below.
    EXPECT_EQ((std::vector<int32_t>{0, 6, 13}),
              (std::vector<int32_t>{d.classes[0].rowoff, d.classes[1].rowoff, d.classes[2].rowoff}));
    EXPECT_EQ(25, d.sumwidth);
    EXPECT_EQ(0, d.neffects);
    EXPECT_EQ(nullptr, d.effects);
    EXPECT_EQ(20, d.namelimit);
  });
  EXPECT_FALSE(p.failure.has_value()) << p.messages;

  // The model: the variable lists first, then the effect list with full-rank coding.
  p = parse(host, "class region a; psmodel t = x region a*region x*x;", [](zparsectl *ctl) {
    const qvstmt *model = psmodel_node(ctl);
    zdesinfo d{};
    d.flags = zdes_noordnote | zdes_nostd;
    d.widthrule = -1;
    // The first of two calls on the same record builds the variable lists alone, this time from
    // the PSMODEL node. The cast is needed because psmodel_node returns a const pointer and
    // zdesign takes one without const.
    ASSERT_EQ(0, zdesign(&d, ctl->dataset, qrn_slot_continuous, qrn_slot_class, const_cast<qvstmt *>(model), -1, 0, 0));
    // Kept to show that the second call reuses these arrays; the effects refer to their members by
    // position in them.
    const zclsvar *classes = d.classes;
    const zcontvar *vars = d.vars;
    ASSERT_EQ(1, d.nvars);
    ASSERT_EQ(2, d.nclass);
    EXPECT_EQ(6, d.classes[0].width);
    EXPECT_EQ(12, d.classes[1].width);
    EXPECT_EQ(6, d.classes[1].rowoff);
    EXPECT_EQ(40, d.namelimit);

    // The flag is added to the record between the calls, so the flags set earlier stay in force.
    d.flags |= zdes_fullrank;
    // With -1 for both variable lists this call adds only the effects, and what the first call
    // built must remain.
    ASSERT_EQ(0, zdesign(&d, ctl->dataset, -1, -1, const_cast<qvstmt *>(model), qrn_slot_model_effects, 0, 1));
    EXPECT_EQ(classes, d.classes);
    EXPECT_EQ(vars, d.vars);
    EXPECT_TRUE(d.flags & zdes_fullrank);
    EXPECT_FALSE(d.flags & zdes_noint);
    // Four effects from the statement and the intercept, which comes first because zdes_noint is
    // not set. Asserted before the loop, which reads five entries.
    ASSERT_EQ(5, d.neffects);
    // Crossed members keep the order of the CLASS list: a*region is region*a.
    const char *names[] = {"Intercept", "x", "region", "region*a", "x*x"};
    for (int32_t i = 0; i < 5; ++i) EXPECT_STREQ(names[i], d.effects[i].name) << i;
    EXPECT_EQ(nullptr, d.effects[0].dname);
    const zeffect &ar = d.effects[3];
    ASSERT_EQ(2, ar.ncross);
    EXPECT_EQ(0, ar.cross[0]);  // region, the first CLASS entry
    EXPECT_EQ(1, ar.cross[1]);  // a
    // x*x keeps x as two members, and both are position 0, as x is the only continuous variable.
    ASSERT_EQ(2, d.effects[4].ncont);
    EXPECT_EQ(0, d.effects[4].cont[1]);
  });
  // A failed ASSERT in the callback leaves only the callback, so the step's own failure is checked
  // here separately.
  EXPECT_FALSE(p.failure.has_value()) << p.messages;
}

}  // namespace
