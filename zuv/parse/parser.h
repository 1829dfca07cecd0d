// The LL(1) driver of the statement parser: reads the tokens of a step with the module's
// grammar tables, runs the grammar's actions, calls the statement handler once per
// statement, and repairs syntax errors by the least-cost insertion or deletion of tokens.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/parse.h"
#include "zuv/parse/builder.h"
#include "zuv/parse/grammar_view.h"
#include "zuv/parse/parse_state.h"
#include "zuv/parse/tokenizer.h"
#include "zuv/runtime/step.h"

namespace zuv::parse {

class ParserRun {
 public:
  ParserRun(Step &step, const GrammarView &g, qvgrammar *desc, zparsectl *ctl, int tracemode, qvstmthandler *handler);
  ParserRun(const ParserRun &) = delete;
  ParserRun &operator=(const ParserRun &) = delete;

  // Reads every statement of the step.
  void run();

  // The token after tok in the step's text (look-ahead for the module), or null.
  const qvtoken *following(const qvtoken *tok) const;
  // Where the parser stands: the token it looks at.
  const qvtoken &lookahead() const;
  // The parse record handed to the statement handler and the effect action routine.
  void *record() { return this; }
  static ParserRun *from_record(void *record);
  // Fills the statement record from the statement's first token (qvparsecb2).
  void fill_record();

 private:
  bool matches(int terminal, const qvtoken &tok) const;
  int classify(int nonterminal, const qvtoken &tok) const;
  bool is_synthetic(const qvtoken &tok) const { return tok.index < 0; }
  std::string value_of(const qvtoken &tok) const;

  void shift(int terminal);
  void begin_statement();
  void end_statement();
  void skip_options();
  void recover();
  int insertion(const qvtoken &tok, std::vector<int> *inserted) const;
  void report_lexical(size_t upto);
  void report_syntax(const qvtoken &tok);
  std::string expected_list() const;
  std::string found_text(const qvtoken &tok) const;

  void trace(const std::string &line) const;
  std::string symbol_text(int s) const;

  Step &step_;
  const GrammarView &g_;
  qvgrammar *desc_;
  zparsectl *ctl_;
  bool tracing_;
  qvstmthandler *handler_;
  ParseStepState &state_;
  TokenStream stream_;
  StatementBuilder builder_;

  std::vector<int> stack_;
  size_t next_ = 0;                // the next real token
  std::deque<qvtoken> synthetic_;  // tokens inserted by repairs (addresses stay fixed)
  std::deque<const qvtoken *> inserted_;
  size_t lexical_reported_ = 0;           // lexical errors reported so far
  int quiet_ = 0;                         // tokens to read before another error is reported
  std::pair<int, int> last_place_{0, 0};  // line and column of the last token read
  uint32_t magic_;
};

// Runs the parser over the step's statements: what qvparse does.
void run_parser(qvgrammar *desc, zparsectl *ctl, int tracemode, qvstmthandler *handler);

}  // namespace zuv::parse
