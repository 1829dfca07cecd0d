/*
 * Drives a table-based predictive parse over the tokens of one step. run_parser checks the
 * descriptor and builds a ParserRun, which tokenizes the step's text up front. run() then works a
 * stack of grammar symbols: a negative number is an action for the StatementBuilder, a terminal
 * must match the lookahead, and a nonterminal is replaced by its predicted body. When none fits,
 * recover() drops tokens from the stream and queues made-up ones, which lookahead() serves before
 * the stream goes on. While the run lasts the step's parse state points at it, and callbacks given
 * the parse record are checked against that pointer.
 */
#include "zuv/parse/parser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "zuv/data/names.h"
#include "zuv/runtime/clip.h"
#include "zuv/runtime/host.h"

namespace zuv::parse {
namespace {

constexpr uint32_t kRunMagic = 0x50415253;  // "PARS": marks a live parse record
constexpr int kQuietTokens = 3;             // tokens read after a repair before the next report

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Restores the step's "no parse running" state however the parse ends.
struct ActiveGuard {
  ParseStepState &state;
  Step &step;
  ~ActiveGuard() {
    state.active = nullptr;
    step.clear_parse_place();
  }
};

// Wording for terminals that stand for a whole class of tokens. Null means a keyword or
// punctuation, whose text the callers then take from the grammar.
const char *class_word(int t) {
  switch (t) {
    case tok_name: return "a name";
    case tok_string: return "a quoted string";
    case tok_int: return "an integer";
    case tok_number: return "a number";
    case tok_compound: return "a two-level name";
    case tok_format: return "a format name";
    case tok_date: return "a date constant";
    case tok_time: return "a time constant";
    case tok_datetime: return "a datetime constant";
    case tok_missing: return "a missing value";
    case tok_literal: return "a name literal";
    case tok_end: return "the end of the step";
    default: return nullptr;
  }
}

}  // namespace

// g is kept by reference, so the caller's GrammarView has to outlive the run. Tracing hangs on the
// bit of value 2: tracemode 2 or 3 traces, 1 does not.
ParserRun::ParserRun(Step &step, const GrammarView &g, qvgrammar *desc, zparsectl *ctl, int tracemode,
                     qvstmthandler *handler)
    : step_(step),
      g_(g),
      desc_(desc),
      ctl_(ctl),
      tracing_((tracemode & 2) != 0),
      handler_(handler),
      state_(parse_state()),
      stream_(tokenize(step.text(), step.first_line(), step.first_column())),
      builder_(step, ctl, state_, g),
      magic_(kRunMagic) {
  // The step's text begins with the word PROC; the grammar begins after it.
  const qvtoken &first = stream_.tokens.front();
  if (first.cls == tok_name && upper_ascii(std::string(first.text, first.length)) == "PROC") next_ = 1;
}

ParserRun *ParserRun::from_record(void *record) {
  auto *run = static_cast<ParserRun *>(record);
  ParseStepState &state = parse_state();
  // The pointer is compared with the active run before magic_ is read, so a null or foreign
  // pointer is turned away without being followed.
  if (run == nullptr || run != state.active || run->magic_ != kRunMagic) return nullptr;
  return run;
}

// Tokens queued by a repair come first and leave next_ alone. The stream is indexed without a
// bounds check, so the parser counts on a tok_end token closing it.
const qvtoken &ParserRun::lookahead() const { return inserted_.empty() ? stream_.tokens[next_] : *inserted_.front(); }

const qvtoken *ParserRun::following(const qvtoken *tok) const {
  if (tok == nullptr) return nullptr;
  // A token of the stream, or the module's copy of one (same place in the text).
  size_t at;
  // A copy is known by its place and class, not by its address. A repair's token has index -1 and
  // so falls to next_, which stays put while queued tokens are read.
  const size_t index = static_cast<size_t>(tok->index);
  if (tok->index >= 0 && index < stream_.tokens.size() && stream_.tokens[index].line == tok->line &&
      stream_.tokens[index].column == tok->column && stream_.tokens[index].cls == tok->cls) {
    at = static_cast<size_t>(tok->index) + 1;
  } else {
    at = next_;  // an inserted token is followed by the token it was inserted before
  }
  if (at >= stream_.tokens.size() || stream_.tokens[at].cls == tok_end) return nullptr;
  return &stream_.tokens[at];
}

std::string ParserRun::value_of(const qvtoken &tok) const {
  return is_synthetic(tok) ? std::string() : stream_.values[static_cast<size_t>(tok.index)];
}

bool ParserRun::matches(int terminal, const qvtoken &tok) const {
  // A keyword in the text is an ordinary name token, so it is told by spelling: data and DATA both
  // match the terminal DATA. A repair's token already carries the terminal's number as its class.
  if (!is_synthetic(tok) && tok.cls == tok_name && g_.is_keyword(terminal)) {
    return upper_ascii(std::string(tok.text, tok.length)) == g_.spelling(terminal);
  }
  return tok.cls == terminal;
}

// A name is a keyword only where the grammar can take that keyword; elsewhere it stays a
// name.
int ParserRun::classify(int nonterminal, const qvtoken &tok) const {
  if (is_synthetic(tok) || tok.cls != tok_name) return tok.cls;
  const int k = g_.keyword_for(upper_ascii(std::string(tok.text, tok.length)));
  if (k != 0 && g_.predict(nonterminal, k) != 0) return k;
  return tok_name;
}

void ParserRun::run() {
  // This has to be set before begin_statement below: from_record turns away a record that is not
  // the active run, and fill_record would then not be reached.
  state_.active = this;
  state_.ctl = ctl_;
  ActiveGuard guard{state_, Host::current().require_step()};
  stack_.assign(1, g_.start_symbol());
  if (lookahead().cls != tok_end) begin_statement();
  int stalls = 0;
  size_t last_next = SIZE_MAX, last_depth = SIZE_MAX;
  while (!stack_.empty()) {
    report_lexical(next_);
    const int top = stack_.back();
    if (top < 0) {
      stack_.pop_back();
      if (tracing_) trace("action " + std::to_string(-top) + ": " + builder_.describe(-top));
      // The procedure's actions look at a name still ahead, or else at what was read last.
      const qvtoken &ahead = lookahead();
      if (!is_synthetic(ahead) && ahead.cls == tok_name)
        guard.step.set_parse_place(ahead.line, ahead.column);
      else
        guard.step.set_parse_place(last_place_.first, last_place_.second);
      // The action sees the token ahead, still unread. Option text is taken off the stream without
      // the grammar, which goes on at the closing parenthesis.
      if (builder_.act(-top, &lookahead(), record()) == StatementBuilder::Next::skip_options) skip_options();
      continue;
    }
    const qvtoken &tok = lookahead();
    if (g_.is_terminal(top)) {
      if (matches(top, tok)) {
        stack_.pop_back();
        shift(top);
        continue;
      }
    } else {
      const int e = g_.predict(top, classify(top, tok));
      if (e != 0) {
        stack_.pop_back();
        const std::vector<int> &body = g_.body(std::abs(e));
        // Pushed backwards so that the first symbol ends on top: a body of 5, -2, 7 goes on as 7,
        // -2, 5, and action 2 runs once 5 is done and before 7.
        for (auto it = body.rbegin(); it != body.rend(); ++it) stack_.push_back(*it);
        if (tracing_) {
          std::string line = symbol_text(top) + " predicts " + std::to_string(std::abs(e)) + ":";
          for (int s : body) line += " " + symbol_text(s);
          trace(body.empty() ? line + " (empty)" : line);
        }
        continue;
      }
    }
    // A repair always lets the parser go on; should one ever fail to, the token is dropped
    // (or, at the end of the step, the parse stops) so that the parser cannot loop.
    if (next_ == last_next && stack_.size() == last_depth && inserted_.empty()) {
      // The first failure at a place leaves stalls at 0, a second with nothing changed makes it 1
      // and still tries a repair, and a third makes it 2 and gives up on the token.
      if (++stalls > 1) {
        if (stream_.tokens[next_].cls == tok_end) break;
        ++next_;
        continue;
      }
    } else {
      stalls = 0;
    }
    last_next = next_;
    last_depth = stack_.size();
    recover();
  }
  // Picks up lexical errors beyond the last token looked at. The final statement's hidden errors
  // are flushed here because report_error does that only when a later statement has an error.
  report_lexical(stream_.tokens.size());
  state_.note_hidden_errors();
  if (tracing_) trace("end of the step: " + std::to_string(state_.errors) + " errors");
}

void ParserRun::shift(int terminal) {
  const qvtoken *tok = &lookahead();
  const bool synthetic = is_synthetic(*tok);
  if (!inserted_.empty()) {
    inserted_.pop_front();
  } else {
    ++next_;
  }
  if (tracing_) {
    const std::string text(tok->text, tok->length);
    const bool echo = !synthetic && !text.empty() && upper_ascii(text) != symbol_text(terminal);
    trace(std::string(synthetic ? "insert " : "read ") + symbol_text(terminal) +
          (echo ? " \"" + text + "\"" : std::string()) + " at line " + std::to_string(tok->line) + ", column " +
          std::to_string(tok->column));
  }
  if (!synthetic) last_place_ = {tok->line, tok->column};
  builder_.shifted(terminal, *tok, value_of(*tok));
  // Made-up tokens do not count: three tokens of the step's own text must be read after a repair
  // before a syntax error is reported again, unless a new statement begins first.
  if (!synthetic && quiet_ > 0) --quiet_;
  if (terminal == tok_endjb) {
    // Only the program's own semicolon ends a statement as its writer sees it: the statements
    // a repair makes up stay part of it, and so do their errors.
    if (!synthetic) ++state_.written_statements;
    end_statement();
    if (lookahead().cls != tok_end) begin_statement();
  }
}

void ParserRun::fill_record() {
  const qvtoken &tok = lookahead();
  qvstmtrec &rec = state_.record;
  std::fill(std::begin(rec.keyword), std::end(rec.keyword), ' ');
  // The keyword as the grammar spells it: a name upper-cased, anything else as written.
  std::string word(tok.text, tok.length);
  if (!is_synthetic(tok) && tok.cls == tok_name) word = upper_ascii(word);
  // A longer word is cut to the field and a shorter one keeps its padding of blanks; no NUL is
  // added, so readers must go by the field's size.
  std::copy_n(word.begin(), std::min(word.size(), sizeof rec.keyword), rec.keyword);
  rec.line = tok.line;
  rec.column = tok.column;
  // Counts made-up statements too, unlike written_statements.
  ++state_.statements;
}

void ParserRun::begin_statement() {
  // A new statement may report its first error at once, however recent the last repair was.
  quiet_ = 0;
  // The statement record is filled through the descriptor's first parser entry.
  reinterpret_cast<void (*)(void *)>(desc_->entry_cb2)(record());
  builder_.statement_begins();
  // A statement made up by a repair is not the user's: its actions stay off.
  if (is_synthetic(lookahead())) builder_.set_error_mode(true);
  if (tracing_) {
    trace("statement " + std::to_string(state_.statements) + " at line " + std::to_string(state_.record.line) + ": " +
          trimmed(std::string(state_.record.keyword, sizeof state_.record.keyword)));
  }
  if (handler_ != nullptr && handler_->handler != nullptr) {
    // Places noted during the handler call should point at the start of this statement, not at the
    // end of the previous one. The handler's result is traced but does not change the parse.
    last_place_ = {state_.record.line, state_.record.column};
    Host::current().require_step().set_parse_place(last_place_.first, last_place_.second);
    const int32_t result = handler_->handler(record(), ctl_, &state_.record);
    if (tracing_) trace("statement handler: " + std::to_string(result));
  }
}

void ParserRun::end_statement() {
  reinterpret_cast<void (*)(void *)>(desc_->entry_cb1)(record());
  builder_.statement_ends();
}

void ParserRun::skip_options() {
  std::vector<SeenToken> skipped;
  if (!inserted_.empty()) return;  // "(" was inserted by a repair: there is no option text
  int depth = 0;
  while (true) {
    const qvtoken &t = stream_.tokens[next_];
    // The closing ")" is left for the grammar. In "(b c) d)" the depth goes to 1 and back to 0, so
    // the first ")" is skipped and the second ends the text. A semicolon ends it at any depth.
    if (t.cls == tok_endjb || t.cls == tok_end || (t.cls == tok_rparen && depth == 0)) break;
    if (t.cls == tok_lparen) ++depth;
    if (t.cls == tok_rparen) --depth;
    skipped.push_back(SeenToken{&t, stream_.values[next_], t.cls});
    ++next_;
    report_lexical(next_);
  }
  if (tracing_) trace("data set options: " + std::to_string(skipped.size()) + " tokens");
  builder_.dataset_options(skipped);
}

void ParserRun::report_lexical(size_t upto) {
  // The index only moves forward, so an error is reported once. The loop stops at the first error
  // beyond upto, which needs stream_.errors to be in order of before.
  while (lexical_reported_ < stream_.errors.size() && stream_.errors[lexical_reported_].before <= upto) {
    const LexicalError &e = stream_.errors[lexical_reported_++];
    std::vector<MessageArg> args;
    for (const std::string &a : e.args) args.push_back(text_arg(clip_text(a)));
    report_error(e.message, e.line, e.column, std::move(args));
    builder_.set_error_mode(true);
    // Lexical errors are reported even in the quiet stretch, and start it anew, so that a syntax
    // error caused by the same bad text does not add a second message.
    quiet_ = kQuietTokens;
  }
}

std::string ParserRun::expected_list() const {
  std::set<int> expected;
  // Goes down the stack as long as the symbols passed can be empty: with a nullable nonterminal
  // above ";", both what the nonterminal can start with and ";" are expected.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    const int s = *it;
    if (s < 0) continue;
    if (g_.is_terminal(s)) {
      expected.insert(s);
      break;
    }
    for (int t = 1; t <= g_.nterminals(); ++t) {
      if (g_.predict(s, t) > 0) expected.insert(t);
    }
    if (!g_.nullable(s)) break;
  }
  std::vector<std::string> fixed, words;
  for (int t : expected) {
    if (t == tok_end) continue;
    if (const char *w = class_word(t))
      fixed.push_back(w);
    else if (t == tok_endjb)
      fixed.push_back(";");
    else if (g_.is_keyword(t))
      words.push_back(g_.spelling(t));
    else
      fixed.push_back(g_.keyword(t));
  }
  // Class names and punctuation stay in terminal order, keywords follow alphabetically and the end
  // of the step comes last, as in "a name, DATA, OUT, the end of the step".
  std::sort(words.begin(), words.end());
  fixed.insert(fixed.end(), words.begin(), words.end());
  if (expected.count(tok_end)) fixed.push_back(class_word(tok_end));
  std::string out;
  for (const std::string &w : fixed) out += (out.empty() ? "" : ", ") + w;
  return out;
}

std::string ParserRun::found_text(const qvtoken &tok) const {
  if (tok.cls == tok_end) return "the end of the step";
  return "\"" + clip_text(std::string_view(tok.text, tok.length)) + "\"";
}

void ParserRun::report_syntax(const qvtoken &tok) {
  report_error("syntaxerror", tok.line, tok.column, {text_arg(found_text(tok)), text_arg(expected_list())});
}

// The cheapest insertion that lets the stack take tok: the cheapest strings of the symbols
// above some place of the stack, then the cheapest way for the symbol there to reach tok.
int ParserRun::insertion(const qvtoken &tok, std::vector<int> *inserted) const {
  // A name that spells a keyword is tried both ways. The keyword goes first and the comparison
  // below is strict, so it wins a tie.
  std::vector<int> candidates = {tok.cls};
  if (!is_synthetic(tok) && tok.cls == tok_name) {
    if (const int k = g_.keyword_for(upper_ascii(std::string(tok.text, tok.length))))
      candidates.insert(candidates.begin(), k);
  }
  int best = GrammarView::kNoRepair;
  int cost = 0;
  std::vector<int> prefix;
  // Each symbol passed over adds its insertion cost. Say "=" with cost 2 lies above a name and tok
  // is a name: "=" does not match, so it joins prefix; the name below does, and the result is to
  // insert "=" at cost 2.
  for (auto it = stack_.rbegin(); it != stack_.rend() && cost < best; ++it) {
    const int s = *it;
    // Actions cost nothing here and stay on the stack, so run() still reaches them while the
    // inserted tokens are read.
    if (s < 0) continue;
    if (g_.is_terminal(s)) {
      if (matches(s, tok)) {
        if (cost < best) {
          best = cost;
          *inserted = prefix;
        }
        break;
      }
      cost += g_.insert_cost(s);
      prefix.push_back(s);
      continue;
    }
    for (int c : candidates) {
      const int reach = g_.reach_cost(s, c);
      if (reach < GrammarView::kNoRepair && cost + reach < best) {
        best = cost + reach;
        *inserted = prefix;
        const std::vector<int> rest = g_.reach_string(s, c);
        inserted->insert(inserted->end(), rest.begin(), rest.end());
      }
    }
    cost += g_.insert_cost(s);
    const std::vector<int> whole = g_.cheapest(s);
    prefix.insert(prefix.end(), whole.begin(), whole.end());
  }
  return best;
}

void ParserRun::recover() {
  const qvtoken &tok = lookahead();
  if (quiet_ == 0 && !is_synthetic(tok))
    report_syntax(tok);
  else if (tracing_)
    trace("syntax error at " + found_text(tok) + " (not reported: too close to the last)");
  builder_.set_error_mode(true);

  // Delete d tokens, then insert the cheapest string that lets the next one be read; the
  // least total cost wins, fewer deletions first.
  int best = GrammarView::kNoRepair;
  size_t best_d = 0;
  std::vector<int> best_insert;
  int deleted = 0;
  for (size_t d = 0; next_ + d < stream_.tokens.size(); ++d) {
    const qvtoken &t = stream_.tokens[next_ + d];
    std::vector<int> ins;
    const int cost = insertion(t, &ins);
    // If inserting before the first token costs 5, while deleting it costs 2 and the insertion
    // after it 1, the total of 3 wins. On a tie the smaller d stays.
    if (cost < GrammarView::kNoRepair && deleted + cost < best) {
      best = deleted + cost;
      best_d = d;
      best_insert = ins;
    }
    // The end of the step can be reached by a repair but not deleted.
    if (t.cls == tok_end) break;
    int del = g_.delete_cost(t.cls);
    if (t.cls == tok_name && g_.keyword_for(upper_ascii(std::string(t.text, t.length))) != 0)
      del = g_.delete_cost(g_.keyword_for(upper_ascii(std::string(t.text, t.length))));
    deleted += del;
    if (deleted >= best) break;
  }
  if (tracing_) {
    std::string line = "repair: delete " + std::to_string(best_d) + " tokens, insert";
    for (int s : best_insert) line += " " + symbol_text(s);
    trace(line + " (cost " + std::to_string(best) + ")");
  }
  for (size_t k = 0; k < best_d; ++k) {
    ++next_;
    report_lexical(next_);
  }
  // Made-up tokens take the place of the next token that is kept, so positions noted from them
  // fall on real text. They hold only a pointer to their spelling, so the grammar's strings have
  // to outlive the run.
  const qvtoken &at = stream_.tokens[next_];
  for (int s : best_insert) {
    qvtoken t{};
    t.cls = static_cast<uint16_t>(s);
    t.text = "";
    if (s == tok_endjb)
      t.text = ";";
    else if (g_.is_keyword(s))
      t.text = g_.spelling(s).c_str();
    else if (class_word(s) == nullptr)
      t.text = g_.keyword(s).c_str();  // punctuation
    t.length = static_cast<uint16_t>(std::strlen(t.text));
    t.line = at.line;
    t.column = at.column;
    t.index = -1;
    synthetic_.push_back(t);
  }
  // The new tokens are the last ones in synthetic_. They are queued in reading order, and run()
  // then takes them through the same matching and prediction as real ones.
  for (size_t k = synthetic_.size() - best_insert.size(); k < synthetic_.size(); ++k)
    inserted_.push_back(&synthetic_[k]);
  quiet_ = kQuietTokens;
}

std::string ParserRun::symbol_text(int s) const {
  if (s < 0) return "{" + std::to_string(-s) + "}";
  if (g_.is_terminal(s)) return s == tok_endjb ? ";" : g_.spelling(s);
  return "<" + std::to_string(s) + ">";
}

void ParserRun::trace(const std::string &line) const { Host::current().log().line("SYN: " + line); }

void run_parser(qvgrammar *desc, zparsectl *ctl, int tracemode, qvstmthandler *handler) {
  Host &host = Host::current();
  Step &step = host.require_step();
  ParseStepState &state = parse_state();
  // The step has a single active pointer, so a parser started from within a handler would displace
  // the running one. These checks count on fail_step not returning, as the code after them uses
  // what they tested.
  if (state.active != nullptr) host.fail_step("bug", {text_arg("the statement parser was started while it runs")});
  std::string why;
  GrammarView g(desc, &why);
  if (!g.ok()) host.fail_step("badgrammar", {text_arg(why)});
  if (desc->entry_cb1 == nullptr || desc->entry_cb2 == nullptr || desc->cursor == nullptr) {
    host.fail_step("badgrammar", {text_arg("its parser entries or its statement cursor are not set")});
  }
  if (ctl == nullptr) host.fail_step("badgrammar", {text_arg("there is no parse control block")});
  ParserRun run(step, g, desc, ctl, tracemode, handler);
  run.run();
}

}  // namespace zuv::parse
