// The generated grammar tables, checked against an independent computation from the
// production table: the LL(1) table, its packing, the action table and the repair costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "frame/grammar.h"
#include "grammar_tables.h"
#include "tests/support/test_host.h"

namespace {

// The end marker is the last terminal, so its number equals the terminal count, 151 here.
constexpr int kEnd = qrn_nterminals;  // "$$$"

// One grammar rule in readable form. Symbol numbers tell the kinds apart: 1 to 151 are terminals,
// 152 and up nonterminals, and a negative number -a is action a.
struct Production {
  int lhs;                   // nonterminal index (symbol - 152)
  std::vector<int> symbols;  // in order; actions negative
};

// Unpacks the production table. A body is stored as a count followed by its symbols in reverse, so
// the loop runs from the count down to 1: the stored words 3, c, b, a come out as a, b, c.
std::vector<Production> productions() {
  std::vector<Production> out;
  for (int p = 0; p < qrn_nprods; ++p) {
    Production prod;
    prod.lhs = qrn_prodlhs[p];
    const int start = qrn_prodstart[p];
    const int count = qrn_prodbody[start];
    // The cast to a signed 16-bit value is what makes actions negative: a stored 0xFFFF becomes
    // -1, action 1. Without it an action would look like a very large symbol number.
    for (int k = count; k >= 1; --k) prod.symbols.push_back(static_cast<int16_t>(qrn_prodbody[start + k]));
    out.push_back(prod);
  }
  return out;
}

bool is_terminal(int s) { return s >= 1 && s <= qrn_nterminals; }
bool is_nonterminal(int s) { return s >= qrn_firstnonterm && s < qrn_firstnonterm + qrn_nnonterms; }

// Terminals count from 1 but the offset table from 0, hence t - 1. A pool entry is a length byte
// followed by that many characters; the cast keeps a length above 127 from turning negative.
std::string keyword(int t) {
  const int off = qrn_kwoffset[t - 1];
  return std::string(qrn_kwpool + off + 1, static_cast<unsigned char>(qrn_kwpool[off]));
}

// An unknown name is recorded as a failure and gives 0, a valid index, so the caller can go on
// without reading outside a table.
int nonterminal(const std::string &name) {
  for (int i = 0; i < qrn_nnonterms; ++i) {
    if (name == qrn_ntname[i]) return i;
  }
  ADD_FAILURE() << "no nonterminal " << name;
  return 0;
}

// Spells out the stored repair string of a nonterminal. The index table leads to a count word, and
// the terminal numbers follow it, which is why the loop starts at 1.
std::string cheapest(int nt) {
  const uint16_t *s = qrn_insstr + qrn_insidx[nt];
  std::string out;
  for (int i = 1; i <= s[0]; ++i) out += (out.empty() ? "" : " ") + keyword(s[i]);
  return out;
}

// All three are indexed by nonterminal index, while the sets hold terminal numbers. That a
// nonterminal can derive empty is kept only in nullable; FIRST has no entry for it.
struct Sets {
  std::vector<bool> nullable;
  std::vector<std::set<int>> first, follow;
};

// FIRST of a symbol sequence; *nullable tells whether the whole sequence derives empty.
std::set<int> first_of(const Sets &sets, const std::vector<int> &seq, size_t from, bool *nullable) {
  std::set<int> out;
  // When from is already past the end, the loop does nothing and the result is an empty set with
  // nullable true. The FOLLOW pass relies on this for the last symbol of a body.
  for (size_t i = from; i < seq.size(); ++i) {
    const int s = seq[i];
    // An action reads no input, so it neither adds a terminal nor ends the scan.
    if (s < 0) continue;
    if (is_terminal(s)) {
      out.insert(s);
      *nullable = false;
      return out;
    }
    const int n = s - qrn_firstnonterm;
    out.insert(sets.first[n].begin(), sets.first[n].end());
    // Only a nonterminal that can vanish lets the next symbol contribute as well.
    if (!sets.nullable[n]) {
      *nullable = false;
      return out;
    }
  }
  *nullable = true;
  return out;
}

// Computes nullable and FIRST together, then FOLLOW, each by repeating until a whole pass changes
// nothing. The sets only grow, so both loops end. FOLLOW must come second because it reads the
// finished FIRST sets.
Sets compute_sets(const std::vector<Production> &prods) {
  Sets sets;
  sets.nullable.assign(qrn_nnonterms, false);
  sets.first.assign(qrn_nnonterms, {});
  sets.follow.assign(qrn_nnonterms, {});
  for (bool changed = true; changed;) {
    changed = false;
    for (const Production &p : prods) {
      bool nullable = false;
      std::set<int> f = first_of(sets, p.symbols, 0, &nullable);
      // Sets both flags, and only when nullable turns from false to true. Reporting a change for a
      // nonterminal already marked would keep the loop going for ever.
      if (nullable && !sets.nullable[p.lhs]) sets.nullable[p.lhs] = changed = true;
      for (int t : f) changed |= sets.first[p.lhs].insert(t).second;
    }
  }
  // FOLLOW starts empty even for the start symbol: production 1 carries the end marker in its own
  // body, so $$$ spreads from there like any other terminal.
  for (bool changed = true; changed;) {
    changed = false;
    for (const Production &p : prods) {
      for (size_t i = 0; i < p.symbols.size(); ++i) {
        if (!is_nonterminal(p.symbols[i])) continue;
        const int n = p.symbols[i] - qrn_firstnonterm;
        bool nullable = false;
        std::set<int> f = first_of(sets, p.symbols, i + 1, &nullable);
        // If everything after the symbol can vanish, whatever may follow the left side may also
        // follow this symbol.
        if (nullable) f.insert(sets.follow[p.lhs].begin(), sets.follow[p.lhs].end());
        for (int t : f) changed |= sets.follow[n].insert(t).second;
      }
    }
  }
  return sets;
}

// The entry the packed table gives for (nonterminal index, terminal), or 0.
int lookup(int nt, int t) {
  // The rows of the table overlap in one array, so a base plus a terminal can fall outside it or
  // on a slot of another row. Both count as no entry.
  const int index = qrn_predbase[nt] + t;
  if (index < 0 || index >= qrn_predlen) return 0;
  const int e = qrn_predtab[index];
  if (e == 0 || std::abs(e) > qrn_nprods) return 0;
  // The left side of the stored production tells which row owns the slot. The sign is left out of
  // the owner check but kept in the result, because it carries meaning.
  return qrn_prodlhs[std::abs(e) - 1] == nt ? e : 0;
}

// Works out every cell from FIRST and FOLLOW and compares it with the packed table. Two candidates
// for one cell would mean that one terminal of lookahead cannot choose a production.
TEST(GrammarTables, PredictionTableIsTheLL1TableWithoutConflicts) {
  const std::vector<Production> prods = productions();
  const Sets sets = compute_sets(prods);
  int valid = 0;
  for (int nt = 0; nt < qrn_nnonterms; ++nt) {
    for (int t = 1; t <= qrn_nterminals; ++t) {
      std::set<int> expected;
      for (int p = 0; p < qrn_nprods; ++p) {
        if (prods[p].lhs != nt) continue;
        bool nullable = false;
        const std::set<int> f = first_of(sets, prods[p].symbols, 0, &nullable);
        // Production 7 is entered as 7 when the terminal can begin its body, and as -7 when the
        // body can vanish and the terminal can follow the left side. FIRST is asked first, so a
        // production enters a cell only once.
        if (f.count(t))
          expected.insert(p + 1);
        else if (nullable && sets.follow[nt].count(t))
          expected.insert(-(p + 1));
      }
      ASSERT_LE(expected.size(), 1u) << "conflict for " << qrn_ntname[nt] << " on " << keyword(t);
      const int got = lookup(nt, t);
      if (expected.empty()) {
        EXPECT_EQ(got, 0) << qrn_ntname[nt] << " on " << keyword(t);
      } else {
        EXPECT_EQ(got, *expected.begin()) << qrn_ntname[nt] << " on " << keyword(t);
        const int index = qrn_predbase[nt] + t;
        EXPECT_TRUE(index >= 0 && index < qrn_predlen);
        ++valid;
      }
    }
  }
  // lookup answers 0 for a slot that belongs to another row, so a stray entry would go unseen
  // above. Valid pairs land on different slots, hence equal counts prove that no slot is left
  // over.
  int nonzero = 0;
  for (int i = 0; i < qrn_predlen; ++i) nonzero += qrn_predtab[i] != 0;
  EXPECT_EQ(nonzero, valid) << "every stored entry is some valid (nonterminal, terminal) pair";
  EXPECT_EQ(sets.follow[0].size(), 0u) << "nothing follows the start symbol";
}

TEST(GrammarTables, ProductionsAndActionsAreWellFormed) {
  const std::vector<Production> prods = productions();
  ASSERT_EQ(prods[0].lhs, 0) << "production 1 is the start production";
  EXPECT_EQ(prods[0].symbols.back(), kEnd);
  const std::set<int> kinds = {1, 2, 3, 4, 5, 6, 8, 10, 11, 17, 18, 20, 25, 29, 30, 33, 34, 36, 39};
  // Actions count from 1; element 0 is only there so that the action number can be the index.
  std::vector<bool> used(qrn_nactions + 1, false);
  for (const Production &p : prods) {
    for (int s : p.symbols) {
      if (s < 0) {
        ASSERT_LE(-s, qrn_nactions);
        used[-s] = true;
      } else {
        EXPECT_TRUE(is_terminal(s) || is_nonterminal(s)) << s;
      }
    }
  }
  for (int a = 1; a <= qrn_nactions; ++a) {
    EXPECT_TRUE(used[a]) << "action " << a << " is used";
    EXPECT_TRUE(kinds.count(qrn_actkind[a - 1])) << "kind " << qrn_actkind[a - 1];
    const int idx = qrn_actargidx[a - 1];
    // 0xFFFF stands for an action without an argument entry, so there is nothing to check in the
    // argument table.
    if (idx == 0xFFFF) continue;
    ASSERT_LT(idx, qrn_actargslen);
    // An entry is a count word and that many arguments, all of which must fit: index 10 with a
    // count of 3 needs a table of at least 14 words.
    EXPECT_LE(idx + 1 + qrn_actargs[idx], qrn_actargslen);
  }
}

// Walks the pool by its length bytes and expects the entries to lie end to end. ENDJB has 5
// letters, so the second keyword must start at offset 6. Ending at exactly 1040 shows that no
// bytes are left after the last keyword.
TEST(GrammarTables, KeywordPool) {
  EXPECT_EQ(qrn_kwpoolbytes, 1040);
  int expected_offset = 0;
  for (int t = 1; t <= qrn_nterminals; ++t) {
    EXPECT_EQ(qrn_kwoffset[t - 1], expected_offset);
    EXPECT_EQ(qrn_kwterm[t - 1], t);
    expected_offset += 1 + static_cast<unsigned char>(qrn_kwpool[expected_offset]);
  }
  EXPECT_EQ(expected_offset, 1040);
  EXPECT_EQ(keyword(1), "ENDJB");
  EXPECT_EQ(keyword(19), "RESERVED5");
  EXPECT_EQ(keyword(20), "(");
  EXPECT_EQ(keyword(46), "CLASSES$");
  EXPECT_EQ(keyword(111), "QUARNEL");
  EXPECT_EQ(keyword(149), "_NUMERIC_");
  EXPECT_EQ(keyword(150), "|");
  EXPECT_EQ(keyword(151), "$$$");
}

// Checks the insertion and deletion costs of terminals against written rules, then the cost of
// each nonterminal against its productions. That cost must be the least sum over the symbols of a
// body, cut off at the ceiling, and the stored string must be one that really has this cost.
TEST(GrammarTables, RepairCostsSatisfyTheFixedPoint) {
  for (int t = 1; t <= qrn_nterminals; ++t) {
    const std::string k = keyword(t);
    int del = 10, ins = 10;
    if (k == "NAMEX" || k == "QS" || k == "INT" || k == "NBR" || k == "COMPOUND" || k == "FMT" || k == "DATE" ||
        k == "TIME" || k == "DATETIME" || k == "MISSING" || k == "VLITERAL")
      del = 50;
    if (k == "$$$") del = ins = 127;
    if (k == "NAMEX") ins = 1;
    if (k == "QS" || k == "INT") ins = 2;
    if (k == "FMT") ins = 3;
    if (k == "NBR") ins = 4;
    if (k == "COMPOUND") ins = 5;
    if (k == "DATE" || k == "TIME" || k == "DATETIME" || k == "MISSING") ins = 50;
    EXPECT_EQ(qrn_delcost[t - 1], del) << k;
    EXPECT_EQ(qrn_inscost[t - 1], ins) << k;
  }
  const std::vector<Production> prods = productions();
  // One cost array serves both kinds of symbol: the nonterminals come straight after the
  // terminals, so symbol number minus 1 is the index for either. Actions cost nothing.
  auto cost = [](int s) { return s < 0 ? 0 : static_cast<int>(qrn_inscost[s - 1]); };
  auto string_of = [](int s) {
    std::vector<int> out;
    if (s < 0) return out;
    if (is_terminal(s)) return std::vector<int>{s};
    const uint16_t *w = qrn_insstr + qrn_insidx[s - qrn_firstnonterm];
    return std::vector<int>(w + 1, w + 1 + w[0]);
  };
  for (int nt = 0; nt < qrn_nnonterms; ++nt) {
    int best = qrn_costceiling;
    bool string_matches = false;
    const uint16_t *w = qrn_insstr + qrn_insidx[nt];
    const std::vector<int> mine(w + 1, w + 1 + w[0]);
    for (const Production &p : prods) {
      if (p.lhs != nt) continue;
      int c = 0;
      std::vector<int> s;
      for (int sym : p.symbols) {
        c += cost(sym);
        const std::vector<int> part = string_of(sym);
        s.insert(s.end(), part.begin(), part.end());
      }
      // The sum is cut off before it is compared, since the table holds no cost above the ceiling.
      c = std::min(c, qrn_costceiling);
      best = std::min(best, c);
      // Cost and string must come from the same production. Several productions may tie for the
      // least cost, so one match is enough.
      if (c == qrn_inscost[qrn_nterminals + nt] && s == mine) string_matches = true;
    }
    // The start symbol is expected at the ceiling; production 1 contains $$$, which alone costs
    // 127.
    EXPECT_EQ(qrn_inscost[qrn_nterminals + nt], nt == 0 ? qrn_costceiling : best) << qrn_ntname[nt];
    int total = 0;
    for (int t : mine) total += qrn_inscost[t - 1];
    // A nonterminal of cost 0 can be completed without inserting a terminal, so its string is
    // empty, as is the start symbol's.
    if (nt == 0 || best == 0) {
      EXPECT_TRUE(mine.empty()) << qrn_ntname[nt];
    } else {
      EXPECT_EQ(total, best) << qrn_ntname[nt];
      EXPECT_TRUE(string_matches) << qrn_ntname[nt] << " has no production giving its string";
    }
  }
  const uint16_t *empty = qrn_insstr;
  EXPECT_EQ(empty[0], 0) << "the string at index 0 is empty";
}

// Where productions tie, the cost check accepts either string, so the choices are pinned here by
// name. Two ordinary keywords cost 10 each, so QUARNEL ENDJB is a repair of cost 20.
TEST(GrammarTables, CheapestStringsOfTies) {
  EXPECT_EQ(cheapest(nonterminal("assessweight")), "ATTWGT");
  EXPECT_EQ(cheapest(nonterminal("method")), "REPLACE");
  EXPECT_EQ(cheapest(nonterminal("stmt")), "QUARNEL ENDJB");
  EXPECT_EQ(cheapest(0), "");
}

TEST(GrammarTables, DescriptorFromTheTaskPool) {
  zuv::test::TestHost host;
  qvgrammar copy{};
  // The descriptor is fetched inside a running step and copied out, so the checks below do not
  // depend on how long the step's memory lives.
  host.run([&] { copy = *qrn_grammar_desc(); });
  EXPECT_EQ(copy.magic, 1);
  EXPECT_EQ(copy.firstnonterm, 152);
  EXPECT_EQ(copy.nterminals, 151);
  EXPECT_EQ(copy.predlen, qrn_predlen);
  EXPECT_EQ(copy.costceiling, 127);
  EXPECT_EQ(copy.constant63, 63);
  EXPECT_EQ(copy.cheaplen, qrn_insstrlen);
  EXPECT_EQ(copy.ntokclasses, 19u);
  // These compare addresses, not contents: the descriptor must point at the generated tables
  // themselves.
  EXPECT_EQ(copy.prodbody, qrn_prodbody);
  EXPECT_EQ(copy.cheap, qrn_insstr);
  EXPECT_EQ(copy.kwpool, qrn_kwpool);
  EXPECT_EQ(copy.entry_cb1, nullptr);
  EXPECT_EQ(copy.entry_cb2, nullptr);
  EXPECT_EQ(copy.cursor, nullptr);
}

}  // namespace
