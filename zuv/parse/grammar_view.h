// The host's view of a grammar descriptor: checked once, then read through small accessors,
// with what the parser derives from it for error repair.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/parse.h"

namespace zuv::parse {

// An action of the grammar: its kind and arguments.
struct Action {
  uint16_t kind = 0;
  std::vector<uint16_t> args;
};

class GrammarView {
 public:
  // Checks the descriptor; on failure *why says what is wrong and the view must not be used.
  GrammarView(const qvgrammar *g, std::string *why);

  bool ok() const { return ok_; }
  int nterminals() const { return nterminals_; }
  int first_nonterminal() const { return first_nt_; }
  int nnonterminals() const { return nnt_; }
  int start_symbol() const { return first_nt_; }

  bool is_terminal(int s) const { return s >= 1 && s <= nterminals_; }
  bool is_nonterminal(int s) const { return s >= first_nt_ && s < first_nt_ + nnt_; }

  // The production predicted for nonterminal n on terminal t (signed as in the table: a
  // negative one derives the empty string), or 0 when (n, t) is a syntax error.
  int predict(int n, int t) const;
  // Body of production p (1-based), first symbol first; actions are negative.
  const std::vector<int> &body(int p) const { return bodies_[p - 1]; }
  const Action &action(int a) const { return actions_[a - 1]; }
  int nactions() const { return static_cast<int>(actions_.size()); }

  // The keyword text of terminal t as the pool holds it, and as the user writes it (an
  // alias without its "$").
  const std::string &keyword(int t) const { return keywords_[t - 1]; }
  const std::string &spelling(int t) const { return spellings_[t - 1]; }
  // The keyword terminal that an upper-case name spells, or 0.
  int keyword_for(const std::string &upper_name) const;
  bool is_keyword(int t) const { return keyword_terminal_[t - 1]; }

  int delete_cost(int t) const { return g_->delcost[t - 1]; }
  int insert_cost(int s) const { return g_->inscost[s - 1]; }
  // The cheapest terminal string of a nonterminal.
  std::vector<int> cheapest(int n) const;
  bool nullable(int n) const { return nullable_[n - first_nt_]; }

  // For error repair: the cheapest terminal string w with n =>* w t ..., and its cost, or
  // kNoRepair when t cannot be reached from n.
  static constexpr int kNoRepair = 1 << 28;
  int reach_cost(int n, int t) const;
  std::vector<int> reach_string(int n, int t) const;

  const qvgrammar *descriptor() const { return g_; }

 private:
  bool check(std::string *why);
  void compute_reach();
  void append_reach(int n, int t, std::vector<int> *out, int depth) const;

  const qvgrammar *g_;
  bool ok_ = false;
  int nterminals_ = 0;
  int first_nt_ = 0;
  int nnt_ = 0;
  int nprods_ = 0;
  std::vector<std::vector<int>> bodies_;
  std::vector<int> lhs_;
  std::vector<Action> actions_;
  std::vector<std::string> keywords_, spellings_;
  std::vector<bool> keyword_terminal_;
  std::map<std::string, int> by_spelling_;
  std::vector<bool> nullable_;
  // Reach table, per (nonterminal, terminal): cost, and the production and body position
  // where the terminal is reached.
  std::vector<int> reach_cost_;
  std::vector<int> reach_prod_;
  std::vector<int> reach_pos_;
};

}  // namespace zuv::parse
