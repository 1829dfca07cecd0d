// EFFECT statements turned into constructed effects by zdesign: every kind with its
// constituents and names, the counts of polynomial terms and spline pieces, and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "design/constructed/cefopt.h"
#include "design/record/design.h"
#include "statement_names.h"
#include "tests/design/constructed/cef_fixture.h"
#include "tests/support/effect_fixture.h"
#include "zuv/runtime/step.h"

namespace {

using levels_test::EffectStmt;
using levels_test::LevelsHost;
using levels_test::Statements;
using namespace levels_test;  // variable numbers

// What a design made of the statements holds, copied before the step ends.
struct Made {
  // As no case expects -1, a build that stops before zdesign returns is noticed.
  int32_t result = -1;
  int32_t severity = 0;
  std::vector<std::string> names;  // every constructed effect's name
  // Filled from levtexts, which is null for effects without texts per column, so the list stays
  // empty when each term is an effect of its own.
  std::vector<std::string> terms;  // term names of a one-effect polynomial
  std::vector<int32_t> nsub;
  std::string messages;
  std::function<void(const zdesinfo &)> check;
};

// Runs the statements through zdesign once and brings back copies. Whatever needs the design
// itself goes into check, which is called while the step's memory still exists; a fatal assertion
// in there leaves check but not the calling test.
Made build(std::vector<EffectStmt *> effects, std::function<void(const zdesinfo &)> check = nullptr,
           uint8_t flags2 = 0) {
  LevelsHost host;
  Made m;
  host.run([&] {
    Statements st;
    st.set_list(qrn_slot_continuous, {v_x});
    st.set_list(qrn_slot_class, {v_region, v_grade});
    // The tail starts at the MODEL statement and moves along with each effect, so the statements
    // are met in the order of the vector, and d.cefstmt follows the same order.
    qvstmt *tail = st.model();
    for (EffectStmt *e : effects) {
      tail->next = e->node();
      tail = e->node();
    }
    zdesinfo d{};
    // The bits have to be set before zdesign, since they decide into how many pieces a spline
    // statement is broken.
    d.flags2 = flags2;
    d.widthrule = -1;
    m.result = zdesign(&d, st.dataset(), qrn_slot_continuous, qrn_slot_class, st.main(), -1, 0, 0);
    m.severity = d.severity;
    for (int32_t c = 0; c < d.ncef; ++c) {
      const zcef &cef = d.cefs[c];
      // Names are held as a pointer with a length, so the copy is made by length and does not rely
      // on a terminator.
      m.names.emplace_back(cef.name, static_cast<size_t>(cef.namelen));
      m.nsub.push_back(cef.nsub);
      for (int32_t t = 0; cef.levtexts != nullptr && t < cef.ncols; ++t) {
        m.terms.emplace_back(cef.levtexts[t], static_cast<size_t>(cef.levlens[t]));
      }
    }
    if (check) check(d);
  });
  m.messages = host.messages();
  return m;
}

using Names = std::vector<std::string>;

TEST(CefStatements, PolynomialTermsAndTheirNames) {
  struct Case {
    const char *what;
    std::vector<int32_t> vars;
    int32_t degree;
    // Flag 20 keeps all terms in one effect, 21 standardises and puts s_ before a variable's name,
    // 24 spells powers as repeated names, and 25 puts the statement's name in front. Flags 22 and
    // 26 together take away the prefix and the separator.
    std::vector<int32_t> flags;
    // For n variables and degree d there are C(n + d, d) - 1 terms, the constant being left out: 5
    // for two variables of degree 2, 9 for degree 3, and 19 for three variables of degree 3. They
    // are ordered by degree, and within a degree by the order of the variables.
    Names names, terms;
  };
  const Case cases[] = {
      {"two variables, degree 2, one effect per term", {v_x, v_x1}, 2, {}, {"x", "x1", "x^2", "x*x1", "x1^2"}, {}},
      {"two variables, degree 3, repeated names",
       {v_x, v_x1},
       3,
       {24},
       {"x", "x1", "x*x", "x*x1", "x1*x1", "x*x*x", "x*x*x1", "x*x1*x1", "x1*x1*x1"},
       {}},
      {"two variables, degree 3, power suffixes",
       {v_x, v_x1},
       3,
       {},
       {"x", "x1", "x^2", "x*x1", "x1^2", "x^3", "x^2*x1", "x*x1^2", "x1^3"},
       {}},
      {"three variables, degree 2, one effect",
       {v_x, v_x1, v_x2},
       2,
       {20},
       {"p"},
       {"x", "x1", "x2", "x^2", "x*x1", "x*x2", "x1^2", "x1*x2", "x2^2"}},
      {"three variables, degree 3, one effect",
       {v_x, v_x1, v_x2},
       3,
       {20},
       {"p"},
       {"x", "x1", "x2", "x^2", "x*x1", "x*x2", "x1^2", "x1*x2", "x2^2", "x^3", "x^2*x1", "x^2*x2", "x*x1^2", "x*x1*x2",
        "x*x2^2", "x1^3", "x1^2*x2", "x1*x2^2", "x2^3"}},
      {"standardised, with the statement name in front",
       {v_x, v_x1},
       2,
       {21, 25},
       {"p_s_x", "p_s_x1", "p_s_x^2", "p_s_x*s_x1", "p_s_x1^2"},
       {}},
      {"no prefix, no separator", {v_x, v_x1}, 2, {21, 22, 26}, {"x", "x1", "x^2", "xx1", "x1^2"}, {}},
      {"a repeated constituent counts once", {v_x, v_x1, v_x}, 2, {}, {"x", "x1", "x^2", "x*x1", "x1^2"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EffectStmt e("p", zcef_polynomial);
    e.vars(3, c.vars).number(15, c.degree);
    for (int32_t f : c.flags) e.flag(f);
    const Made m = build({&e});
    ASSERT_EQ(0, m.result) << m.messages;
    EXPECT_EQ(c.names, m.names);
    EXPECT_EQ(c.terms, m.terms);
    // Without flag 20 each term is an effect of its own, and each one carries the number of
    // effects its statement made, for instance 5 in all five of them.
    if (c.terms.empty()) {
      EXPECT_EQ(std::vector<int32_t>(c.names.size(), static_cast<int32_t>(c.names.size())), m.nsub);
    }
  }
  // Both name forms asked for: power suffixes, with a note.
  EffectStmt e("p", zcef_polynomial);
  // Flags 23 and 24 ask for the two spellings at once. The power form wins, and the note leaves
  // the severity at 0, so the statement counts as accepted.
  e.vars(3, {v_x, v_x1}).number(15, 2).flag(23).flag(24);
  const Made m = build({&e});
  EXPECT_EQ((Names{"x", "x1", "x^2", "x*x1", "x1^2"}), m.names);
  EXPECT_NE(std::string::npos, m.messages.find("NOTE: Polynomial effect p asks for both")) << m.messages;
  EXPECT_EQ(0, m.severity);
}

TEST(CefStatements, SeparateTermsShareTheFirstTermsValues) {
  EffectStmt e("p", zcef_polynomial);
  // Two variables of degree 2 give five terms in the order x1, x2, x1^2, x1*x2, x2^2; the indexes
  // used below follow from that.
  e.vars(3, {v_x1, v_x2}).number(15, 2).number(18, 0);
  build({&e}, [](const zdesinfo &d) {
    ASSERT_EQ(5, d.ncef);
    // x is entry 0; x1 and x2 became numeric entries 1 and 2.
    ASSERT_EQ(3, d.nvars);
    EXPECT_EQ(v_x2, d.vars[2].desc->varnum);
    const zcef &first = d.cefs[0];
    // The first term holds room for the values of all five, and the later terms point into it.
    EXPECT_EQ(5, first.nvals);
    EXPECT_EQ(1, first.ceffirst);
    EXPECT_EQ(5, first.nmade);
    EXPECT_EQ("p", std::string(first.stmtname, first.stmtnamelen));
    for (int32_t t = 0; t < 5; ++t) {
      // Term t reads its value at offset t of the first term's block, so the block has to be
      // filled as a whole before a later term is used. The owner index 0 leads back to the effect
      // that holds it.
      EXPECT_EQ(first.values + t, d.cefs[t].values) << t;
      EXPECT_EQ(1, d.cefs[t].sharesvals);
      EXPECT_EQ(0, d.cefs[t].owner);
      EXPECT_EQ(1, d.cefs[t].ncols);
      // The mark is 0 for the first term and 1 for the four that follow, which tells the head of a
      // statement from its repeats.
      EXPECT_EQ(t > 0, d.cefs[t].cefrepeat);
    }
    // x1*x2: the entries of both factors.
    ASSERT_EQ(2, d.cefs[3].nnum);
    // These are indexes into d.vars and not variable numbers: x1 is entry 1 and x2 is entry 2,
    // after x in entry 0.
    EXPECT_EQ(1, d.cefs[3].num[0]);
    EXPECT_EQ(2, d.cefs[3].num[1]);
    // The statement's record gives its range in d.cefs: five effects starting at index 0.
    EXPECT_EQ(0, d.cefstmt[0].first);
    EXPECT_EQ(5, d.cefstmt[0].count);
  });
}

TEST(CefStatements, SplinePiecesAndNames) {
  struct Case {
    const char *what;
    std::function<void(EffectStmt &)> set;
    uint8_t flags2;
    // The pieces run through the constituents first and then through columns or levels. Split
    // columns number degree + knots + 1 per constituent: 1 + 1 + 1 = 3 in one case and 0 + 1 + 1 =
    // 2 in the other. Multiscale knots give one piece per level and constituent even without flag
    // 2, while zdes_polyone overrides flag 2 and leaves a single effect.
    Names names;
  };
  const Case cases[] = {
      {"one spline for both constituents", [](EffectStmt &) {}, 0, {"spl"}},
      {"one per constituent", [](EffectStmt &e) { e.flag(2); }, 0, {"spl_x", "spl_x1"}},
      {"split columns: degree 1, one knot, three columns each",
       [](EffectStmt &e) { e.flag(3).number(5, 1).number(8, 1, 2); },
       0,
       {"spl_x:1", "spl_x:2", "spl_x:3", "spl_x1:1", "spl_x1:2", "spl_x1:3"}},
      {"the design splits",
       [](EffectStmt &e) { e.number(5, 0).number(8, 1, 2); },
       zdes_splsep,
       {"spl_x:1", "spl_x:2", "spl_x1:1", "spl_x1:2"}},
      {"multiscale levels",
       [](EffectStmt &e) { e.number(13, 2).number(11, 1).number(12, 2); },
       0,
       {"spl_x_S1", "spl_x_S2", "spl_x1_S1", "spl_x1_S2"}},
      {"polynomials and splines stay one effect", [](EffectStmt &e) { e.flag(2); }, zdes_polyone, {"spl"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EffectStmt e("spl", zcef_spline);
    e.vars(3, {v_x, v_x1});
    c.set(e);
    const Made m = build({&e}, nullptr, c.flags2);
    ASSERT_EQ(0, m.result) << m.messages;
    EXPECT_EQ(c.names, m.names);
  }
  EffectStmt e("spl", zcef_spline);
  // Levels 2 and 3 for two constituents make four pieces: x at 2, x at 3, x1 at 2, x1 at 3.
  e.vars(3, {v_x, v_x1}).number(13, 2).number(11, 2).number(12, 3).flag(2);
  build({&e}, [](const zdesinfo &d) {
    ASSERT_EQ(4, d.ncef);
    for (int32_t c = 0; c < 4; ++c) {
      const zcef &s = d.cefs[c];
      EXPECT_EQ(zcef_spline, s.kind);
      EXPECT_EQ(4, s.nsub);
      ASSERT_EQ(1, s.nnum);
      // Pieces 0 and 1 belong to x and pieces 2 and 3 to x1, so the constituent changes more
      // slowly than the level.
      EXPECT_EQ(c < 2 ? 0 : 1, s.num[0]);
      ASSERT_NE(nullptr, s.opts->spllevel);
      // The level alternates as 2, 3, 2, 3 while the constituent stays for two pieces.
      EXPECT_EQ(2 + c % 2, *s.opts->spllevel);
    }
    // The level hangs on the options, so two pieces of one statement cannot share an options
    // record without also sharing a level.
    EXPECT_NE(d.cefs[0].opts, d.cefs[1].opts);
  });
}

TEST(CefStatements, MultimemberCollectionAndLookup) {
  EffectStmt mm("mm", zcef_multimember), coll("co", zcef_collection), lk("lk", zcef_lookup);
  // List 3 holds the CLASS constituents and list 4 one weight variable for each of them, here
  // region with x1 and grade with x2. Flag 8 arrives as mmnorm.
  mm.vars(3, {v_region, v_grade}).vars(4, {v_x1, v_x2}).flag(8);
  coll.vars(3, {v_x, v_grade, v_x3});
  // List 23 holds the keys and list 24 the lookup variables. Just grade is a CLASS variable
  // beforehand; a, b and c get their entries from this statement.
  lk.vars(3, {v_grade}).vars(23, {v_a, v_b}).vars(24, {v_c});
  const Made m = build({&mm, &coll, &lk}, [](const zdesinfo &d) {
    ASSERT_EQ(3, d.ncef);
    const zcef &a = d.cefs[0], &b = d.cefs[1], &c = d.cefs[2];
    ASSERT_EQ(2, a.ncls);
    EXPECT_EQ(0, a.cls[0]);
    EXPECT_EQ(1, a.cls[1]);
    EXPECT_EQ(1, d.classes[0].cefonly);
    EXPECT_EQ(1, a.mmnorm);
    ASSERT_EQ(2, a.nnum);
    EXPECT_EQ(v_x1, d.vars[a.num[0]].desc->varnum);
    EXPECT_EQ(v_x2, d.vars[a.num[1]].desc->varnum);
    // A collection sorts its constituents by kind: x and x3 go to the numeric list, grade to the
    // CLASS list. Each list keeps the order of the statement.
    ASSERT_EQ(2, b.nnum);
    EXPECT_EQ(0, b.num[0]);
    EXPECT_EQ(v_x3, d.vars[b.num[1]].desc->varnum);
    ASSERT_EQ(1, b.ncls);
    EXPECT_EQ(1, b.cls[0]);
    // Keys and lookup variables become CLASS entries with reference coding.
    ASSERT_EQ(5, d.nclass);
    EXPECT_EQ(v_a, d.classes[2].desc->varnum);
    EXPECT_EQ(v_c, d.classes[4].desc->varnum);
    EXPECT_EQ(zpar_ref, d.classes[3].param);
    // Entries added by a lookup continue the offsets without a gap, and the last one ends at
    // sumwidth.
    EXPECT_EQ(d.classes[3].rowoff, d.classes[2].rowoff + d.classes[2].width);
    EXPECT_EQ(d.sumwidth, d.classes[4].rowoff + d.classes[4].width);
    ASSERT_EQ(1, c.ncls);
    // The lookup effect itself names grade alone; keys and lookup variables are not among its
    // constituents.
    EXPECT_EQ(1, c.cls[0]);
    EXPECT_EQ(1, d.nlookup);
    // Each of these statements makes one effect, so the first effect of statement k is effect k.
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(k, d.cefstmt[k].first);
  });
  EXPECT_EQ(0, m.result) << m.messages;
  EXPECT_EQ((Names{"mm", "co", "lk"}), m.names);
}

TEST(CefStatements, RefusedStatements) {
  struct Case {
    const char *what;
    int32_t kind;
    std::function<void(EffectStmt &)> set;
    // A statement without constituents has severity 3000, the other refusals 1012. The result is 1
    // except for the percent out of range, whose 3 is passed on from the reading of the options.
    int32_t result, severity;
    const char *message;
  };
  const Case cases[] = {
      {"no constituents", zcef_collection, [](EffectStmt &) {}, 1, 3000,
       "ERROR: Constructed effect bad has no constituent variables."},
      {"weights of another length", zcef_multimember,
       [](EffectStmt &e) {
         // One constituent meets two weight variables, so the pairs cannot be formed.
         e.vars(3, {v_region}).vars(4, {v_x1, v_x2});
       },
       1, 1012, "ERROR: The weight list of constructed effect bad does not have one variable"},
      {"a multimember constituent that is not CLASS", zcef_multimember,
       [](EffectStmt &e) {
         // Region is acceptable and x1 is not: one unsuitable constituent is enough to refuse the
         // whole statement.
         e.vars(3, {v_region, v_x1});
       },
       1, 1012, "ERROR: Variable x1 is not a CLASS variable"},
      {"a character collection constituent", zcef_collection,
       [](EffectStmt &e) {
         // Numeric and CLASS variables may be mixed in a collection, but name is a character
         // variable outside the CLASS list and so has neither a number nor levels to offer.
         e.vars(3, {v_x, v_name});
       },
       1, 1012, "ERROR: Variable name is character"},
      {"a character spline constituent", zcef_spline, [](EffectStmt &e) { e.vars(3, {v_name}); }, 1, 1012,
       "ERROR: Variable name is character"},
      {"a CLASS polynomial constituent", zcef_polynomial,
       [](EffectStmt &e) {
         e.vars(3, {v_x, v_grade});
       },
       1, 1012, "ERROR: Polynomial effect bad cannot have a CLASS variable"},
      {"a lookup without keys", zcef_lookup, [](EffectStmt &e) { e.vars(3, {v_grade}).vars(24, {v_c}); }, 1, 1012,
       "ERROR: Lookup effect bad has no key variables."},
      {"a lookup without lookup variables", zcef_lookup, [](EffectStmt &e) { e.vars(3, {v_grade}).vars(23, {v_a}); }, 1,
       1012, "ERROR: Lookup effect bad has no lookup variables."},
      {"a lookup of a continuous variable", zcef_lookup,
       [](EffectStmt &e) { e.vars(3, {v_x}).vars(23, {v_a}).vars(24, {v_c}); }, 1, 1012,
       "ERROR: Variable x of lookup effect bad is not a CLASS variable."},
      {"a spline without columns", zcef_spline,
       [](EffectStmt &e) { e.vars(3, {v_x}).number(5, 0).number(8, 0, 2).flag(6); }, 1, 1012,
       "ERROR: Constructed effect bad has no design columns."},
      {"multiscale levels the wrong way", zcef_spline,
       [](EffectStmt &e) { e.vars(3, {v_x}).number(13, 2).number(11, 4).number(12, 2); }, 1, 1012,
       "ERROR: The lowest knot level 4 is above the highest knot level 2 in constructed effect bad."},
      {"a percent above 100", zcef_spline,
       [](EffectStmt &e) {
         // 50 is valid and 101 is one above the limit, so the message has to name the offending
         // value and not the first in the list.
         e.vars(3, {v_x}).number(13, 5).values(8, {50, 101});
       },
       3, 1012, "ERROR: Percent 101"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EffectStmt e("bad", c.kind);
    c.set(e);
    // A refusal is the expected outcome, so the result is compared with the table and not required
    // to be 0 as in the other tests.
    const Made m = build({&e});
    EXPECT_EQ(c.result, m.result);
    EXPECT_EQ(c.severity, m.severity);
    EXPECT_NE(std::string::npos, m.messages.find(c.message)) << m.messages;
  }
}

TEST(CefStatements, OneCharacterOptionAndNotes) {
  EffectStmt a("a", zcef_collection), b("b", zcef_collection), n("n", zcef_spline);
  // Flag 4 switches the option on, and swchar records that. Of the text xy the first character is
  // kept and the rest is dropped with a note.
  a.vars(3, {v_x}).flag(4).text(14, "xy");
  // An empty text has no first character to take, so a blank is used and a note tells of it.
  b.vars(3, {v_x}).flag(4).text(14, "");
  // One knot is fewer than a natural spline normally has. The statement still passes with basis 2,
  // and the shortage is reported as a note.
  n.vars(3, {v_x}).flag(1).number(8, 1, 2);
  const Made m = build({&a, &b, &n}, [](const zdesinfo &d) {
    EXPECT_EQ('x', d.cefs[0].sepchar);
    EXPECT_EQ(1, d.cefs[0].swchar);
    EXPECT_EQ(' ', d.cefs[1].sepchar);
    EXPECT_EQ(2, d.cefs[2].opts->splbasis);
  });
  EXPECT_EQ(0, m.result);
  // Three notes were written and the severity is still 0, so notes do not count towards it the way
  // warnings do.
  EXPECT_EQ(0, m.severity);
  EXPECT_NE(std::string::npos, m.messages.find("NOTE: The one-character option of constructed effect a is longer"));
  EXPECT_NE(std::string::npos, m.messages.find("NOTE: The one-character option of constructed effect b is empty"));
  EXPECT_NE(std::string::npos, m.messages.find("NOTE: Natural spline n has fewer than three knots")) << m.messages;
}

}  // namespace
