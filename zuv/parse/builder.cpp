/*
 * Carries out the grammar's actions while a step is parsed, and so builds the control block's
 * linked list of statement nodes with their numbered slots. An action often only sets up an
 * expectation, such as a value, a name or a data set; shifted() then meets it with the next
 * fitting token, and a later action uses what was kept. statement_begins must run before a
 * statement's actions and statement_ends after them, so that nothing pending leaks into the next
 * statement. The nodes and their data come from the step's task pool, and source places are noted
 * alongside for messages.
 */
#include "zuv/parse/builder.h"

#include <algorithm>
#include <cstring>

#include "host/failure.h"
#include "zuv/data/names.h"
#include "zuv/output/delivery.h"
#include "zuv/parse/statement_keywords.h"
#include "zuv/parse/tokenizer.h"
#include "zuv/parse/varlists.h"
#include "zuv/runtime/host.h"

namespace zuv::parse {
namespace {

constexpr int kMainCapacity = 64;  // the main node when a statement needs it before PROC
// Flags 0 to 87, packed eight to a byte, fill 11 bytes.
constexpr int kFlagCount = 88;
constexpr int kChunkRoom = static_cast<int>(sizeof(qvnamechunk::names));

// A new variable name may be a name literal: any printable text of 1 to 32 bytes that does
// not begin with a blank.
bool valid_new_name(const std::string &s) {
  if (s.empty() || s.size() > static_cast<size_t>(kMaxNameLength) || s[0] == ' ') return false;
  for (unsigned char c : s) {
    // The loop variable must be unsigned: as signed char, bytes from 0x80 up would be negative and
    // fail the first test. As it is, they pass, and the length limit counts bytes, not letters.
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The length decides where the text ends, so the token's text needs no terminator. A null token
// gives an empty string.
std::string token_text(const qvtoken *t) { return t && t->text ? std::string(t->text, t->length) : std::string(); }

bool number_terminal(int t) {
  // A missing value counts as a number here, so a numeric option accepts it; store_value then
  // leaves it out of the range check.
  return t == tok_int || t == tok_number || t == tok_date || t == tok_time || t == tok_datetime || t == tok_missing;
}

}  // namespace

StatementBuilder::StatementBuilder(Step &step, zparsectl *ctl, ParseStepState &state, const GrammarView &g)
    : step_(step), ctl_(ctl), state_(state), g_(g) {
  // A control block that already holds nodes (a second parse in one step) goes on from them.
  main_ = ctl_->first;
  // Leaves last_ on the final node, or null for an empty control block, so that new_node appends
  // instead of replacing the list.
  for (last_ = main_; last_ && last_->next; last_ = last_->next) {
  }
}

// The step ends for want of memory, on the line of the statement being read.
[[noreturn]] static void out_of_memory(int line) {
  Host::current().host_message("nomem", {number_arg(line)}, line);
  throw StepAbort{qvrc_nomem};
}

// The block comes back zeroed, which new_node relies on for the fields it does not set. Callers
// need no null check, since running out of memory throws.
void *StatementBuilder::allocate(int64_t bytes) {
  void *block = step_.task_pool()->allocate(bytes, zpool_zero);
  if (block == nullptr) out_of_memory(state_.record.line);
  return block;
}

qvstmt *StatementBuilder::new_node(const std::string &name, int capacity) {
  auto *node = static_cast<qvstmt *>(allocate(sizeof(qvstmt)));
  // The name field has a fixed width, is padded with blanks and has no terminator; a longer name
  // is cut to fit.
  std::memset(node->name, ' ', sizeof node->name);
  std::memcpy(node->name, name.data(), std::min(name.size(), sizeof node->name));
  node->nslots = capacity;
  // Slots are numbered from 0 up to and including the capacity, so a capacity of 64 needs 65
  // entries. slot() accepts n equal to nslots for the same reason.
  node->slots = static_cast<qvstmtslot *>(allocate(static_cast<int64_t>(capacity + 1) * sizeof(qvstmtslot)));
  node->line = state_.record.line;
  node->column = state_.record.column;
  step_.places().note_node(node, {node->line, node->column});
  if (last_ == nullptr) {
    ctl_->first = node;
  } else {
    last_->next = node;
  }
  last_ = node;
  return node;
}

// The main node is made once, by whichever statement needs it first. Later calls return it as it
// is, and their capacity is ignored.
qvstmt *StatementBuilder::main_node(int capacity) {
  if (main_ == nullptr) main_ = new_node(keyword_.empty() ? "QUARNEL" : keyword_, capacity);
  return main_;
}

qvstmtslot *StatementBuilder::slot(qvstmt *node, int n) {
  if (node == nullptr || n < 0 || n > node->nslots) {
    MessageArg what = text_arg("the grammar names value slot " + std::to_string(n) + " beyond the node's capacity");
    Host::current().fail_step("bug", {what});
  }
  return &node->slots[n];
}

Place StatementBuilder::place_of(const qvtoken *t) const {
  return t != nullptr ? Place{t->line, t->column} : Place{state_.record.line, state_.record.column};
}

void StatementBuilder::report(const std::string &message, const qvtoken *at, std::vector<MessageArg> args) {
  const int line = at ? at->line : state_.record.line;
  const int column = at ? at->column : state_.record.column;
  report_error(message, line, column, std::move(args));
}

// Names the list's owner for messages. Until an option keyword is shifted, option_ equals
// keyword_, and the list belongs to the statement itself.
std::string StatementBuilder::list_owner() const {
  if (option_.empty() || option_ == keyword_) return "the " + keyword_ + " statement";
  return "the " + option_ + "= option";
}

void StatementBuilder::statement_begins() {
  // The record's keyword is a fixed-width field. Its trailing blanks must go, or comparisons such
  // as keyword_ == "BY" would fail.
  keyword_ = std::string(state_.record.keyword, sizeof state_.record.keyword);
  while (!keyword_.empty() && keyword_.back() == ' ') keyword_.pop_back();
  option_ = keyword_;
  option_place_ = {state_.record.line, state_.record.column};
  // input_named_ is left alone in this reset, so that a data set named earlier in the step still
  // holds off default_dataset.
  proc_statement_ = false;
  error_mode_ = false;
  value_ = PendingValue{};
  check_ = PendingCheck{};
  list_ = ListTarget{};
  name_expected_ = false;
  names_.clear();
  ds_expected_ = false;
  ds_token_ = SeenToken{};
  by_.clear();
  by_descending_next_ = false;
  by_notsorted_ = false;
}

void StatementBuilder::statement_ends() {
  list_ = ListTarget{};
  value_ = PendingValue{};
  check_ = PendingCheck{};
  error_mode_ = false;
}

// Node actions are handled before the error check, so current_ keeps following the grammar while a
// broken statement is skipped. The other actions do nothing in error mode.
StatementBuilder::Next StatementBuilder::act(int a, const qvtoken *lookahead, void *parse_record) {
  const Action &action = g_.action(a);
  auto arg = [&action](size_t i, int fallback = 0) {
    return i < action.args.size() ? static_cast<int>(action.args[i]) : fallback;
  };
  switch (action.kind) {
    case qvact_proc: proc_statement_ = true; return Next::go_on;
    case qvact_node:
      // The PROC statement writes into the main node, which may exist already. Another statement
      // gets a fresh node at the end of the list.
      current_ = proc_statement_ ? main_node(arg(0)) : new_node(keyword_, arg(0));
      ctl_->current = current_;
      return Next::go_on;
    case qvact_stmt:
      current_ = main_node(kMainCapacity);
      ctl_->current = current_;
      return Next::go_on;
    case qvact_endnode:
      current_ = nullptr;
      ctl_->current = nullptr;
      return Next::go_on;
    default: break;
  }
  if (error_mode_) return Next::go_on;

  switch (action.kind) {
    case qvact_flag: {
      const int n = arg(0);
      if (current_ != nullptr && n >= 0 && n < kFlagCount) {
        // Bits count from the high end of each byte: flag 10 is byte 1, mask 0x80 >> 2 = 0x20. The
        // bit is OR-ed in, so repeating an option is harmless.
        current_->flags[n / 8] = static_cast<uint8_t>(current_->flags[n / 8] | (0x80 >> (n % 8)));
        step_.places().note_flag(current_, n, option_place_);
      }
      break;
    }
    // The node and option are kept now because either may have changed by the time the value's
    // token is shifted. Without a third argument, text may be up to 256 bytes long.
    case qvact_value: value_ = PendingValue{true, current_, arg(0), arg(1), arg(2, 256), option_}; break;
    case qvact_numcheck:
      check_.active = true;
      check_.low = arg(0);
      // An upper bound exists only if the action carries a second argument; the 0 that arg(1)
      // falls back to must not be taken for a bound.
      check_.has_high = action.args.size() > 1;
      check_.high = arg(1);
      break;
    case qvact_varlist: {
      list_ = ListTarget{true, current_, arg(0), arg(1), list_owner()};
      qvstmtslot *s = slot(current_, list_.slot);
      names_.clear();
      // The slot of an effects list is not marked as given here. Its names are not collected
      // either: shifted() passes them over, and effect_action hands the work to the control
      // block's own action.
      if (list_.type == qvlist_effects) {
        s->type = qvslot_effects;
        s->elemsize = 8;
        ctl_->effslot = static_cast<int16_t>(list_.slot);
      } else if (list_.type == qvlist_newnames) {
        step_.places().note_slot(s, option_place_);
        s->given = 1;
        s->type = qvslot_names;
        s->n.count = 0;
        // new_name_read appends to the chain it finds in data, so a repeated list must start from
        // null to drop the earlier names.
        s->data = nullptr;
      } else {
        step_.places().note_slot(s, option_place_);
        s->given = 1;
        s->type = qvslot_varlist;
        s->elemsize = 4;
        // Only the count is reset. The array and its capacity stay, and append_variables fills the
        // same memory again when a list is repeated.
        s->n.count = 0;
      }
      break;
    }
    case qvact_name: name_expected_ = true; break;
    case qvact_listitem: element_read(arg(0)); break;
    case qvact_newname: new_name_read(); break;
    case qvact_dsword: ds_expected_ = true; break;
    case qvact_dsname: dataset_named(arg(0), arg(1)); break;
    case qvact_dsdefault: default_dataset(arg(0)); break;
    case qvact_by: by_part(arg(0)); break;
    case qvact_enum: {
      qvstmtslot *s = slot(current_, arg(0));
      step_.places().note_slot(s, option_place_);
      s->given = 1;
      s->type = qvslot_enum;
      // An enumerated choice is stored as its number in the count field.
      s->n.count = arg(1);
      break;
    }
    case qvact_dsoptions:
      if (arg(0) == 2) return Next::skip_options;
      break;
    case qvact_callback: effect_action(arg(0), arg(1), lookahead, parse_record); break;
    default:  // qvact_dsmark and kinds this host gives no meaning
      break;
  }
  return Next::go_on;
}

// Keywords are followed even in error mode, so option_ stays current. The kept SeenToken holds the
// token's address, so the token must live until the action that uses it has run.
void StatementBuilder::shifted(int t, const qvtoken &token, const std::string &value) {
  if (g_.is_keyword(t)) {
    option_ = g_.spelling(t);
    if (token.index >= 0) option_place_ = place_of(&token);  // not a token a repair made up
  }
  if (error_mode_) return;
  SeenToken seen{&token, value, t};
  // A token of another kind leaves the value pending. Once a value is stored, its range check is
  // switched off too, so that it cannot apply to the next number.
  if (value_.active &&
      ((value_.type == qvvalue_number && number_terminal(t)) || (value_.type == qvvalue_text && t == tok_string))) {
    store_value(seen);
    value_.active = false;
    check_.active = false;
  }
  if (ds_expected_ && (t == tok_name || t == tok_literal || t == tok_compound || t == tok_format || t == tok_string)) {
    ds_token_ = seen;
    ds_expected_ = false;
  }
  if (name_expected_ && (t == tok_name || t == tok_literal)) {
    name_expected_ = false;
    // Names gather here until element_read or new_name_read takes them; a range element needs two.
    if (list_.active && list_.type != qvlist_effects) names_.push_back(seen);
  }
}

void StatementBuilder::store_value(const SeenToken &t) {
  qvstmtslot *s = slot(value_.node, value_.slot);
  if (value_.type == qvvalue_text) {
    if (static_cast<int>(t.value.size()) > value_.limit) {
      report("longtext", t.token, {text_arg(value_.option), number_arg(value_.limit)});
      return;
    }
    // The extra byte stays zero from the pool, so the text is terminated although the count leaves
    // that byte out.
    char *text = static_cast<char *>(allocate(static_cast<int64_t>(t.value.size()) + 1));
    std::memcpy(text, t.value.data(), t.value.size());
    step_.places().note_slot(s, place_of(t.token));
    s->given = 1;
    s->type = qvslot_text;
    s->n.count = static_cast<int32_t>(t.value.size());
    s->data = text;
    return;
  }
  const double v = t.token->number;
  if (check_.active && t.terminal != tok_missing) {
    // With bounds 1 and 100, a 0 is reported as numrange with both limits. With only the low
    // bound, it is reported as numlow with that one.
    const bool low = v < check_.low, high = check_.has_high && v > check_.high;
    if (low || high) {
      std::vector<MessageArg> args = {text_arg(value_.option), text_arg(token_text(t.token)), number_arg(check_.low)};
      if (check_.has_high) {
        args.push_back(number_arg(check_.high));
        report("numrange", t.token, std::move(args));
      } else {
        report("numlow", t.token, std::move(args));
      }
    }
  }
  step_.places().note_slot(s, place_of(t.token));
  s->given = 1;
  s->type = qvslot_number;
  s->n.num = v;
}

void StatementBuilder::element_read(int form) {
  std::vector<SeenToken> names;
  // The swap empties names_ before any early return, so names from an element that is not used
  // cannot join the next one.
  names.swap(names_);
  if (!list_.active || list_.type == qvlist_effects || list_.type == qvlist_newnames) return;
  if (ctl_->dataset == nullptr) return;  // no input data set: the procedure reports that
  const std::string first = names.size() > 0 ? names[0].value : std::string();
  const std::string second = names.size() > 1 ? names[1].value : std::string();
  const qvtoken *at = names.empty() ? nullptr : names[0].token;
  const Expansion e = expand_element(ctl_->dataset, form, first, second);
  const std::string dsname = dataset_display_name(ctl_->dataset);
  switch (e.status) {
    case ExpandStatus::ok: append_variables(e.variables, names.empty() ? SeenToken{} : names[0], form); return;
    case ExpandStatus::not_found:
      report("varnotfound", at, {text_arg(e.detail), text_arg(dsname)});
      // One unknown name may be the keyword of the next statement, read as a variable because a
      // semicolon is missing. Exactly one name also guarantees that the token pointer is set.
      if (names.size() == 1) keyword_as_variable(*at, first);
      return;
    case ExpandStatus::bad_range:
      report("badrange", at, {text_arg(element_text(form, first, second)), text_arg(e.detail)});
      return;
    case ExpandStatus::empty:
      report("emptyrange", at, {text_arg(element_text(form, first, second)), text_arg(dsname)});
      return;
    case ExpandStatus::no_dataset:
    case ExpandStatus::bad_names: return;
  }
}

void StatementBuilder::append_variables(const std::vector<DataVariable> &vars, const SeenToken &at, int form) {
  qvstmtslot *s = slot(list_.node, list_.slot);
  bool reported = false;
  bool first = true;
  for (const DataVariable &v : vars) {
    if (list_.type == qvlist_numeric && v.character) {
      // A range may hold several character variables. The first is reported, the others are passed
      // over quietly, and the numeric ones are still added.
      if (!reported) {
        report(form == qvform_name ? "varnotnumeric" : "rangenotnumeric", at.token,
               {text_arg(v.name), text_arg(list_.owner)});
        reported = true;
      }
      continue;
    }
    if (s->n.count >= s->n.capacity) {
      // Room grows 0, 10, 20, 40. The floor of 10 is needed because doubling zero would stay zero;
      // the factor 4 below is the size of one int32_t entry.
      const int32_t room = s->n.capacity < 5 ? 10 : s->n.capacity * 2;
      void *grown = step_.task_pool()->reallocate(s->data, static_cast<int64_t>(s->n.capacity) * 4,
                                                  static_cast<int64_t>(room) * 4, zpool_zero);
      if (grown == nullptr) out_of_memory(state_.record.line);
      s->data = grown;
      s->n.capacity = room;
    }
    step_.places().note_item(s, s->n.count, place_of(at.token));
    static_cast<int32_t *>(s->data)[s->n.count++] = v.number;
    if (list_.node == main_ && list_.slot == 0 && keyword_ == "BY") {
      // BY variables are also kept with their direction, for attach_by at the end of the
      // statement. DESCENDING goes to the first variable that the element adds, not to the rest of
      // a range.
      by_.push_back(ByVariable{v.number, first && by_descending_next_});
    }
    first = false;
  }
  by_descending_next_ = false;
}

void StatementBuilder::new_name_read() {
  std::vector<SeenToken> names;
  names.swap(names_);
  if (!list_.active || list_.type != qvlist_newnames || names.empty()) return;
  const SeenToken &name = names.back();
  if (!valid_new_name(name.value)) {
    report("badnewname", name.token, {text_arg(token_text(name.token))});
    return;
  }
  // The place is filed under the upper-case name, while the chunk below keeps the spelling as
  // written.
  if (name.token != nullptr) step_.note_name_place(upper_ascii(name.value), name.token->line, name.token->column);
  qvstmtslot *s = slot(list_.node, list_.slot);
  auto *chunk = static_cast<qvnamechunk *>(s->data);
  qvnamechunk *tail = chunk;
  while (tail && tail->next) tail = tail->next;
  int used = 0;
  if (tail != nullptr) {
    // Each name is stored as a length byte and then its text, so the walk hops from length to
    // length to find the free offset. Names of 2 and 3 bytes take 3 + 4, and used becomes 7.
    for (int k = tail->first; k <= tail->last; ++k) used += 1 + tail->names[used];
  }
  const int need = 1 + static_cast<int>(name.value.size());
  // A name is not split between chunks: if its length byte and text do not both fit, a new chunk
  // is started.
  if (tail == nullptr || used + need > kChunkRoom) {
    auto *fresh = static_cast<qvnamechunk *>(allocate(sizeof(qvnamechunk)));
    fresh->first = tail ? tail->last + 1 : 0;
    // A last one below first marks an empty chunk. The first chunk starts at 0 and -1; after two
    // names its last is 1, and a following chunk would start at 2.
    fresh->last = fresh->first - 1;
    if (tail)
      tail->next = fresh;
    else
      s->data = fresh;
    tail = fresh;
    used = 0;
  }
  step_.places().note_item(s, s->n.count, place_of(name.token));
  tail->names[used] = static_cast<uint8_t>(name.value.size());
  std::memcpy(tail->names + used + 1, name.value.data(), name.value.size());
  ++tail->last;
  ++s->n.count;
}

void StatementBuilder::dataset_named(int slot_number, int mode) {
  const SeenToken t = ds_token_;
  // Cleared at once, so that a later data-set action without a token of its own cannot pick up
  // this name again.
  ds_token_ = SeenToken{};
  if (t.token == nullptr) return;
  // A data-set name never reaches outside its library: only names of letters, digits and
  // underscores are accepted, whatever token carried them.
  std::string lib = "WORK", member;
  std::string text = t.terminal == tok_name ? token_text(t.token) : t.value;
  if (t.terminal == tok_format) {
    text = token_text(t.token);
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  const size_t dot = text.find('.');
  // The split is at the first dot: a string "mylib.scores" gives library MYLIB and member SCORES,
  // while a plain scores is looked for in WORK.
  if (dot != std::string::npos && (t.terminal == tok_compound || t.terminal == tok_string)) {
    lib = text.substr(0, dot);
    member = text.substr(dot + 1);
  } else {
    member = text;
  }
  // Set before the name is checked or opened, so that a failed input name does not make
  // default_dataset quietly read other data instead.
  if (mode == 1) input_named_ = true;
  if (!is_valid_name(lib) || !is_valid_name(member)) {
    report("dsbadname", t.token, {text_arg(token_text(t.token))});
    if (mode == 1) step_.force_failure(qvrc_noinput);
    return;
  }
  const DataSetName name{upper_ascii(lib), upper_ascii(member)};
  std::string why;
  bool too_large = false;
  // Mode 2 prepares a data set for output; the other modes open one for reading.
  void *handle = mode == 2 ? prepare_output_dataset(name, &why) : open_input_dataset(name, &why, &too_large);
  if (handle == nullptr) {
    report(too_large ? "dsnomem" : "dsunusable", t.token, {text_arg(name.display()), text_arg(why)});
    // Whatever else the step reports, it ends saying it had no input.
    if (mode == 1) step_.force_failure(too_large ? qvrc_nomem : qvrc_noinput);
    return;
  }
  if (mode != 2) note_reading(handle, t.token->line, t.token->column);
  qvstmtslot *s = slot(current_, slot_number);
  step_.places().note_slot(s, place_of(t.token));
  s->given = 1;
  s->type = qvslot_dataset;
  s->n.handle = handle;
  if (mode == 1) {
    // Variable lists and BY look their names up in this data set, so the input has to be set
    // before their actions run.
    ctl_->dataset = handle;
    note_input(name.display());
  }
}

void StatementBuilder::note_input(const std::string &name) {
  // It heads the step's output, also when the step ends before it reads a row.
  step_.state<OutputState>().mutable_tree().input = name;
}

void StatementBuilder::default_dataset(int slot_number) {
  qvstmtslot *s = slot(current_, slot_number);
  // An input that was named, even one that could not be opened, rules out the default.
  if (s->given || input_named_) return;
  std::string why;
  bool too_large = false;
  void *handle = default_input_dataset(&why, &too_large);
  if (handle == nullptr) {
    if (too_large) {
      report("dsnomem", nullptr, {text_arg(Host::current().session().last_dataset()), text_arg(why)});
    } else {
      // The absence is kept with its place and reason instead of being reported here, while an
      // input that is too large is reported at once.
      state_.missing_input = ParseStepState::MissingInput{state_.record.line, state_.record.column, why};
    }
    step_.force_failure(too_large ? qvrc_nomem : qvrc_noinput);
    return;
  }
  note_reading(handle, state_.record.line, state_.record.column);
  s->given = 1;
  s->type = qvslot_dataset;
  s->n.handle = handle;
  ctl_->dataset = handle;
  note_input(Host::current().session().last_dataset());
}

// Part 2 comes before the variable it affects and part 3 before the end. Part 0 closes the
// statement and attaches the collected variables; with no input or no variables there is nothing
// to attach.
void StatementBuilder::by_part(int part) {
  switch (part) {
    case 2: by_descending_next_ = true; return;
    case 3: by_notsorted_ = true; return;
    case 0: {
      if (ctl_->dataset == nullptr || by_.empty()) return;
      std::string why;
      if (!attach_by(ctl_->dataset, by_, by_notsorted_, &why)) {
        report("bybad", nullptr, {text_arg(why)});
      }
      return;
    }
    default: return;
  }
}

void StatementBuilder::effect_action(int code, int sub, const qvtoken *lookahead, void *parse_record) {
  if (ctl_->action == nullptr) return;
  // The action's result is not looked at, so the message count taken before the call is what shows
  // whether it wrote an error.
  const size_t before = step_.messages().size();
  ctl_->action(parse_record, code, sub, const_cast<qvtoken *>(lookahead));
  // The effect parser refused the name it was given, as a variable it did not find.
  if (lookahead == nullptr || lookahead->cls != tok_name || lookahead->index < 0) return;
  const std::vector<MessageRecord> &messages = step_.messages();
  for (size_t k = before; k < messages.size(); ++k) {
    if (messages[k].severity == Severity::error) {
      keyword_as_variable(*lookahead, token_text(lookahead));
      return;
    }
  }
}

void StatementBuilder::keyword_as_variable(const qvtoken &at, const std::string &name) {
  // When the semicolon before BY is left out, the word BY is read as a variable and not found.
  // Only a name that can start a statement leads to the hint.
  if (!starts_statement(g_, upper_ascii(name))) return;
  Host::current().host_message("varkeyword", {number_arg(at.line), number_arg(at.column), text_arg(name)}, at.line);
  // What the parser makes of the rest of the statement follows from the missing semicolon:
  // the statement's errors end with this one.
  state_.cut_statement = state_.written_statements;
}

void StatementBuilder::dataset_options(const std::vector<SeenToken> &tokens) {
  if (error_mode_) return;
  // Each name directly followed by "=" at the list's own level names an option; a list
  // without one is named by its first token.
  int depth = 0;
  bool named = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const int cls = tokens[i].token->cls;
    if (cls == tok_lparen) ++depth;
    if (cls == tok_rparen) --depth;
    // In WHERE = ( x = 1 ) the name WHERE stands at depth 0 and is reported, while x stands at
    // depth 1 and is not. The bound on i + 1 protects the look at the next token.
    if (depth == 0 && cls == tok_name && i + 1 < tokens.size() && tokens[i + 1].token->cls == tok_equals) {
      report("dsoption", tokens[i].token, {text_arg(upper_ascii(token_text(tokens[i].token)))});
      named = true;
    }
  }
  if (!named && !tokens.empty()) {
    report("dsoption", tokens[0].token, {text_arg(upper_ascii(token_text(tokens[0].token)))});
  }
}

std::string StatementBuilder::describe(int a) const {
  const Action &action = g_.action(a);
  static const std::pair<int, const char *> kNames[] = {{qvact_proc, "proc"},           {qvact_stmt, "stmt"},
                                                        {qvact_node, "node"},           {qvact_endnode, "endnode"},
                                                        {qvact_flag, "flag"},           {qvact_value, "value"},
                                                        {qvact_varlist, "varlist"},     {qvact_listitem, "listitem"},
                                                        {qvact_dsword, "dsword"},       {qvact_dsname, "dsname"},
                                                        {qvact_dsdefault, "dsdefault"}, {qvact_numcheck, "numcheck"},
                                                        {qvact_newname, "newname"},     {qvact_by, "by"},
                                                        {qvact_dsmark, "dsmark"},       {qvact_enum, "enum"},
                                                        {qvact_name, "name"},           {qvact_dsoptions, "dsoptions"},
                                                        {qvact_callback, "effect"}};
  // A kind that is not in the table keeps this numeric text. A known one reads as its name and
  // arguments, such as "value 3 1".
  std::string out = "kind " + std::to_string(action.kind);
  for (const auto &[kind, name] : kNames) {
    if (kind == action.kind) out = name;
  }
  for (uint16_t v : action.args) out += " " + std::to_string(v);
  return out;
}

}  // namespace zuv::parse
