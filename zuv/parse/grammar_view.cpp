/*
 * Checks a grammar descriptor, copies its packed tables into vectors and derives from them which
 * nonterminals can be empty and the cheapest way from a nonterminal to a terminal. The constructor
 * runs check first and compute_reach only after it succeeds, because the later steps index the
 * tables without testing them again. Symbols share one numbering: terminals from 1, nonterminals
 * right after them, and actions as negative numbers. The parser asks predict for the next
 * production; for repair, reach_cost gives the price and reach_string rebuilds the symbols to
 * insert from the recorded production and position.
 */
#include "zuv/parse/grammar_view.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "zuv/parse/tokenizer.h"

namespace zuv::parse {
namespace {

// Marks an action without arguments in actargidx; other values are offsets into actargs.
constexpr uint16_t kNoArguments = 0xFFFF;

// The pool entries the tokenizer's classes and punctuation stand for.
struct FixedTerminal {
  int number;
  const char *text;
};
// check compares these with the keyword pool, so a descriptor that numbers its token classes
// differently is refused instead of having its tokens misread.
constexpr FixedTerminal kFixed[] = {
    {tok_endjb, "ENDJB"}, {tok_name, "NAMEX"},        {tok_string, "QS"},       {tok_int, "INT"},
    {tok_number, "NBR"},  {tok_compound, "COMPOUND"}, {tok_format, "FMT"},      {tok_date, "DATE"},
    {tok_time, "TIME"},   {tok_datetime, "DATETIME"}, {tok_missing, "MISSING"}, {tok_literal, "VLITERAL"},
    {tok_lparen, "("},    {tok_rparen, ")"},          {tok_star, "*"},          {tok_dash, "-"},
    {tok_slash, "/"},     {tok_colon, ":"},           {tok_equals, "="},        {tok_at, "@"},
    {tok_bar, "|"},       {tok_end, "$$$"},
};

}  // namespace

GrammarView::GrammarView(const qvgrammar *g, std::string *why) : g_(g) {
  ok_ = check(why);
  if (ok_) compute_reach();
}

// The order matters: pointers and sizes are tested before a table is read. A failure part way
// leaves the vectors partly filled.
bool GrammarView::check(std::string *why) {
  auto bad = [why](const std::string &what) {
    if (why) *why = what;
    return false;
  };
  if (g_ == nullptr) return bad("there is no descriptor");
  if (g_->magic != 1 || g_->constant63 != 63) return bad("its constants are not the ones the parser expects");
  if (g_->nterminals != 151 || g_->firstnonterm != g_->nterminals + 1)
    return bad("the terminals are not numbered 1 to 151");
  if (g_->ntokclasses != 19) return bad("it does not have 19 token classes");
  if (g_->costceiling != 127) return bad("its cost ceiling is not 127");
  if (!g_->prodbody || !g_->prodstart || !g_->prodlhs || !g_->pred || !g_->preddisp || !g_->actkind || !g_->actargidx ||
      !g_->actargs || !g_->kwpool || !g_->kwoffset || !g_->termnum || !g_->delcost || !g_->inscost || !g_->cheapidx ||
      !g_->cheap) {
    return bad("a table is missing");
  }
  if (g_->predlen == 0 || g_->cheaplen == 0) return bad("a table is empty");
  nterminals_ = g_->nterminals;
  first_nt_ = g_->firstnonterm;

  for (int t = 1; t <= nterminals_; ++t) {
    if (g_->termnum[t - 1] != t) return bad("the terminal numbers are not 1, 2, 3, ...");
    // A pool entry is a length byte followed by the text. The unsigned cast keeps a length above
    // 127 from becoming negative.
    const char *entry = g_->kwpool + g_->kwoffset[t - 1];
    const int len = static_cast<unsigned char>(entry[0]);
    std::string text(entry + 1, static_cast<size_t>(len));
    keywords_.push_back(text);
    std::string spelling = text;
    // A pool text "ABC$" is spelled "ABC" by the user, while a lone "$" and the end marker "$$$"
    // stay whole.
    if (spelling.size() > 1 && spelling.back() == '$' && spelling != "$$$") spelling.pop_back();
    spellings_.push_back(spelling);
    const bool word = !text.empty() && (std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_');
    // The first 19 terminals are token classes and never count as keywords, even when their pool
    // text is a word.
    keyword_terminal_.push_back(word && t > 19);
    // emplace keeps the first entry, so when two terminals share a spelling the lower number wins.
    if (word && t > 19) by_spelling_.emplace(spelling, t);
  }
  for (const FixedTerminal &f : kFixed) {
    if (keywords_[f.number - 1] != f.text)
      return bad(std::string("terminal ") + std::to_string(f.number) + " is not " + f.text);
  }

  // The number of productions is taken from the largest entry of the prediction table, regardless
  // of sign; 0 entries mean syntax errors.
  for (int i = 0; i < g_->predlen; ++i) nprods_ = std::max(nprods_, std::abs(static_cast<int>(g_->pred[i])));
  if (nprods_ == 0) return bad("the prediction table is empty");
  int max_action = 0;
  for (int p = 1; p <= nprods_; ++p) {
    const uint16_t *w = g_->prodbody + g_->prodstart[p - 1];
    std::vector<int> body;
    // Word 0 holds the length and the symbols follow last first, so reading downwards restores
    // their order: 3, c, b, a gives a, b, c. The signed cast makes actions negative, as 0xFFFE
    // becomes -2.
    for (int k = w[0]; k >= 1; --k) body.push_back(static_cast<int16_t>(w[k]));
    bodies_.push_back(body);
    lhs_.push_back(g_->prodlhs[p - 1]);
    nnt_ = std::max(nnt_, static_cast<int>(g_->prodlhs[p - 1]) + 1);
    for (int s : body) {
      if (s < 0) max_action = std::max(max_action, -s);
    }
  }
  if (lhs_[0] != 0) return bad("production 1 is not the start production");
  // This needs a second pass, because is_nonterminal relies on nnt_, which is final only after the
  // last production is read.
  for (const std::vector<int> &body : bodies_) {
    for (int s : body) {
      if (s == 0 || (s > 0 && !is_terminal(s) && !is_nonterminal(s)))
        return bad("a production holds an unknown symbol");
    }
  }
  for (int a = 1; a <= max_action; ++a) {
    Action act;
    act.kind = g_->actkind[a - 1];
    const uint16_t idx = g_->actargidx[a - 1];
    if (idx != kNoArguments) {
      const uint16_t *list = g_->actargs + idx;
      act.args.assign(list + 1, list + 1 + list[0]);
    }
    actions_.push_back(act);
  }
  for (int n = 0; n < nnt_; ++n) {
    const int idx = g_->cheapidx[n];
    // The string's last word is at idx + its length: at index 10 with length 3 it ends at 13, so
    // the table needs at least 14 words.
    if (idx >= g_->cheaplen || idx + g_->cheap[idx] >= g_->cheaplen) {
      return bad("a cheapest string lies outside its table");
    }
  }

  // Repeats until a pass changes nothing, since one nonterminal found nullable can make others so.
  // Actions are skipped, so a body of actions alone counts as empty.
  nullable_.assign(static_cast<size_t>(nnt_), false);
  for (bool changed = true; changed;) {
    changed = false;
    for (int p = 0; p < nprods_; ++p) {
      if (nullable_[lhs_[p]]) continue;
      bool all = true;
      for (int s : bodies_[p]) {
        if (s < 0) continue;
        if (is_terminal(s) || !nullable_[s - first_nt_]) {
          all = false;
          break;
        }
      }
      if (all) nullable_[lhs_[p]] = changed = true;
    }
  }
  return true;
}

int GrammarView::predict(int n, int t) const {
  if (!is_nonterminal(n) || !is_terminal(t)) return 0;
  // The rows overlap in one table: with displacement 40, terminal 12 is at index 52. That entry
  // may belong to another nonterminal's row, so the left side of its production must match n, or
  // the result is 0.
  const int index = g_->preddisp[n - first_nt_] + t;
  if (index < 0 || index >= g_->predlen) return 0;
  const int e = g_->pred[index];
  if (e == 0 || std::abs(e) > nprods_) return 0;
  return lhs_[std::abs(e) - 1] == n - first_nt_ ? e : 0;
}

int GrammarView::keyword_for(const std::string &upper_name) const {
  auto it = by_spelling_.find(upper_name);
  return it == by_spelling_.end() ? 0 : it->second;
}

// n is not range-checked here; it must be a nonterminal.
std::vector<int> GrammarView::cheapest(int n) const {
  const uint16_t *w = g_->cheap + g_->cheapidx[n - first_nt_];
  return std::vector<int>(w + 1, w + 1 + w[0]);
}

// The reach table by a fixed point over the productions: n reaches t at the cost of the
// symbols inserted before it, through the first body position that can give t.
void GrammarView::compute_reach() {
  // Each row has nterminals_ + 1 columns so that a terminal number is the index itself; column 0
  // stays unused. reach_cost and append_reach repeat this layout and must change with it.
  const size_t cells = static_cast<size_t>(nnt_) * static_cast<size_t>(nterminals_ + 1);
  reach_cost_.assign(cells, kNoRepair);
  reach_prod_.assign(cells, 0);
  reach_pos_.assign(cells, 0);
  auto cell = [this](int n, int t) {
    return static_cast<size_t>(n) * static_cast<size_t>(nterminals_ + 1) + static_cast<size_t>(t);
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (int p = 0; p < nprods_; ++p) {
      const int n = lhs_[p];
      // The cost of what stands before position k. With body A B c and insert costs 2 and 3 for A
      // and B, c is reached at cost 5 through this body.
      int prefix = 0;
      const std::vector<int> &body = bodies_[p];
      for (size_t k = 0; k < body.size() && prefix < kNoRepair; ++k) {
        const int s = body[k];
        if (s < 0) continue;
        if (is_terminal(s)) {
          const size_t c = cell(n, s);
          // Strictly cheaper only: on a tie the earlier find stays and changed is not set, which
          // lets the outer loop come to an end.
          if (prefix < reach_cost_[c]) {
            reach_cost_[c] = prefix;
            reach_prod_[c] = p + 1;
            reach_pos_[c] = static_cast<int>(k);
            changed = true;
          }
        } else {
          const int m = s - first_nt_;
          for (int t = 1; t <= nterminals_; ++t) {
            const int via = reach_cost_[cell(m, t)];
            if (via >= kNoRepair) continue;
            const size_t c = cell(n, t);
            if (prefix + via < reach_cost_[c]) {
              reach_cost_[c] = prefix + via;
              reach_prod_[c] = p + 1;
              reach_pos_[c] = static_cast<int>(k);
              changed = true;
            }
          }
        }
        prefix += insert_cost(s);
      }
    }
  }
}

int GrammarView::reach_cost(int n, int t) const {
  if (!is_nonterminal(n) || !is_terminal(t)) return kNoRepair;
  return reach_cost_[static_cast<size_t>(n - first_nt_) * static_cast<size_t>(nterminals_ + 1) +
                     static_cast<size_t>(t)];
}

// An empty result can mean that t needs nothing inserted or that it cannot be reached; reach_cost
// tells the two apart.
std::vector<int> GrammarView::reach_string(int n, int t) const {
  std::vector<int> out;
  append_reach(n, t, &out, 0);
  return out;
}

void GrammarView::append_reach(int n, int t, std::vector<int> *out, int depth) const {
  const size_t c = static_cast<size_t>(n - first_nt_) * static_cast<size_t>(nterminals_ + 1) + static_cast<size_t>(t);
  // The depth limit stops a chain that runs through more nonterminals than there are, which would
  // otherwise recurse without end if it circled.
  if (reach_cost_[c] >= kNoRepair || depth > nnt_) return;
  const std::vector<int> &body = bodies_[reach_prod_[c] - 1];
  const size_t pos = static_cast<size_t>(reach_pos_[c]);
  for (size_t k = 0; k < pos; ++k) {
    const int s = body[k];
    if (s < 0) continue;
    if (is_terminal(s)) {
      out->push_back(s);
    } else {
      const std::vector<int> part = cheapest(s);
      out->insert(out->end(), part.begin(), part.end());
    }
  }
  // The string stops short of t: when the recorded symbol is t itself nothing is added, and when
  // it is a nonterminal the path goes on inside it.
  if (is_nonterminal(body[pos])) append_reach(body[pos], t, out, depth + 1);
}

}  // namespace zuv::parse
