#include "zuv/parse/statement_keywords.h"

namespace zuv::parse {

bool starts_statement(const GrammarView &g, const std::string &upper_name) {
  const int t = g.keyword_for(upper_name);
  if (t == 0) return false;
  // The start symbol derives the list of statements and the end: a terminal that begins a
  // statement is one for which that list predicts a production that is not the empty one.
  const int start = g.predict(g.start_symbol(), t);
  if (start <= 0) return false;
  const std::vector<int> &body = g.body(start);
  for (int symbol : body) {
    if (symbol < 0) continue;  // an action
    return g.is_nonterminal(symbol) ? g.predict(symbol, t) > 0 : symbol == t;
  }
  return false;
}

}  // namespace zuv::parse
