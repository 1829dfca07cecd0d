// Services of the statement parser: the parse run, the statement cursor and record, tokens,
// variable lists, growable value slots, the grammar dump, and the procedure-initialisation
// services that bind the procedure to the step's parse context.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/catalogs.h"
#include "host/missing.h"
#include "zuv/parse/dump.h"
#include "zuv/parse/parse_state.h"
#include "zuv/parse/parser.h"
#include "zuv/parse/tokenizer.h"
#include "zuv/parse/varlists.h"
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace parse {

// The services below and the running parser share what they know through this one object, kept
// with the current step.
ParseStepState &parse_state() { return Host::current().require_step().state<ParseStepState>(); }

void ParseStepState::note_hidden_errors() {
  // The message uses the line of the statement the counts belong to, so this has to run before
  // statement_line moves on. Clearing the counts makes a second call do nothing.
  if (hidden_in_statement > 0) {
    Host::current().host_message(
        "hiddenerrors", {number_arg(statement_line), number_arg(hidden_in_statement), number_arg(shown_in_statement)},
        statement_line);
  }
  hidden_in_statement = 0;
  shown_in_statement = 0;
}

void ParseStepState::step_ended(Step &step) {
  note_hidden_errors();
  if (!missing_input) return;
  // The procedure's own "no input data set" message, when it got as far as its check.
  constexpr int kNoInputMessage = 160;
  for (const MessageRecord &m : step.messages()) {
    if (m.catalog == qvcat_procedure && m.number == kNoInputMessage) return;
  }
  Host::current().host_message(
      "noinput", {number_arg(missing_input->line), number_arg(missing_input->column), text_arg(missing_input->why)},
      missing_input->line);
}

void report_error(const std::string &message, int line, int column, std::vector<MessageArg> args) {
  Host &host = Host::current();
  ParseStepState &state = parse_state();
  // Errors in a statement marked as cut are dropped entirely: no message, and no addition to the
  // counts.
  if (state.cut_statement == state.written_statements) return;
  // The first error since another written semicolon opens a new allowance of messages. The old
  // statement's hidden errors are reported first, while statement_line is still theirs.
  if (state.error_statement != state.written_statements) {
    state.note_hidden_errors();
    state.error_statement = state.written_statements;
    state.statement_line = state.record.line;
  }
  if (state.shown_in_statement < kErrorsShownPerStatement) {
    ++state.shown_in_statement;
    // Line and column go in front, so a message's own arguments start at the third.
    args.insert(args.begin(), {number_arg(line), number_arg(column)});
    host.host_message(message, std::move(args), line);
  } else {
    ++state.hidden_in_statement;
  }
  // Hidden errors count as well: with two more errors than the limit shown, state.errors still
  // rises by the full number.
  ++state.errors;
  host.require_step().add_syntax_error();
  // The count goes into the control block unless the module has put a code of its own there.
  if (state.ctl != nullptr && state.ctl->errors == state.written) {
    // The field is 16 bits wide, so the count stops at 32767 there. After two errors both
    // ctl->errors and written are 2; the third finds them equal and sets both to 3. A module that
    // stored 99 keeps its 99.
    state.ctl->errors = static_cast<int16_t>(std::min(state.errors, 32767));
    state.written = state.ctl->errors;
  }
}

}  // namespace parse

namespace {

using parse::parse_state;
using parse::ParserRun;
using parse::ParseStepState;

ParserRun *active_run() { return parse_state().active; }

// A name token's text as a name: name literals lose their quotes and their n.
std::string token_name(const qvtoken *tok) {
  std::string text(tok->text, tok->length);
  if (tok->cls == parse::tok_literal && text.size() > 2) {
    const char quote = text[0];
    // Leaves out the opening quote, the closing quote and the n. 'it''s'n has 8 characters, so 5
    // are taken from the second on, giving it''s, and the loop makes that it's. The test for more
    // than 2 characters keeps size() - 3 from wrapping around.
    std::string inner = text.substr(1, text.size() - 3);
    std::string out;
    for (size_t i = 0; i < inner.size(); ++i) {
      out += inner[i];
      if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
    }
    return out;
  }
  return text;
}

// ---- the parse --------------------------------------------------------------------------------
void svc_parse(qvgrammar *grammar, zparsectl *ctl, int32_t tracemode, qvstmthandler *handler, int32_t, int32_t) {
  parse::run_parser(grammar, ctl, tracemode, handler);
  Host &host = Host::current();
  // The dump reads ctl after the parse is over, so it shows the statements as the whole run left
  // them.
  if (host.session().setting("DUMP_STATEMENTS") != nullptr) {
    const std::string dump = parse::dump_statements(ctl);
    std::fprintf(stdout, "Statements of step %d:\n%s", host.require_step().index(), dump.c_str());
    std::fflush(stdout);
  }
}

// The two routines the grammar descriptor carries for the parser: the start of a statement
// fills the statement record; the end of one closes it.
void svc_parsecb2(void *record) {
  // A record that does not belong to the active run is ignored, so a call outside a parse changes
  // nothing.
  if (ParserRun *run = ParserRun::from_record(record)) run->fill_record();
}

void svc_parsecb1(void *record) {
  if (ParserRun::from_record(record) == nullptr) return;
  ParseStepState &state = parse_state();
  // Only the keyword is blanked. Line and column stay, because errors found after the statement's
  // end still take their line from the record.
  std::fill(std::begin(state.record.keyword), std::end(state.record.keyword), ' ');
}

void *svc_stmtcur(void *owner) {
  if (owner == nullptr) return nullptr;
  // The cursor is just an address to recognise: svc_stmtinfo and svc_toknext compare it and read
  // nothing through it, and every owner that is not null gets the same one.
  return &parse_state().cursor;
}

qvstmtrec *svc_stmtinfo(void *cursor) {
  ParseStepState &state = parse_state();
  return cursor == &state.cursor ? &state.record : nullptr;
}

qvtoken *svc_toknext(void *cursor, const qvtoken *tok, void *) {
  ParserRun *run = active_run();
  if (run == nullptr || cursor != &parse_state().cursor) return nullptr;
  // The token belongs to the run's own stream, so the pointer is good only until the parse ends.
  return const_cast<qvtoken *>(run->following(tok));
}

// There is nothing to release, as svc_toknext hands out pointers into the run's tokens and
// allocates nothing.
void svc_tokend(void *) {}

int32_t svc_tokname(const qvtoken *tok, char *buf, int32_t) {
  if (tok == nullptr || buf == nullptr) return 0;
  const std::string name = token_name(tok);
  // Longer names are cut. buf needs room for kMaxNameLength characters and the NUL, which the
  // returned length leaves out.
  const size_t n = std::min<size_t>(name.size(), parse::kMaxNameLength);
  std::memcpy(buf, name.data(), n);
  buf[n] = '\0';
  return static_cast<int32_t>(n);
}

void svc_toknum(const qvtoken *tok, double *value) {
  if (value == nullptr) return;
  // A null token counts as class 0 and so gets the missing value, like a token that carries no
  // number.
  switch (tok ? tok->cls : 0) {
    case parse::tok_int:
    case parse::tok_number:
    case parse::tok_date:
    case parse::tok_time:
    case parse::tok_datetime:
    case parse::tok_missing: *value = tok->number; return;
    default: *value = missing_value(qvmiss_dot);
  }
}

// ---- growable slots and variable lists ---------------------------------------------------------
constexpr int32_t kWrongSlot = -1;
// Both codes are negative so that callers can tell them from an index, as svc_varlist does.
constexpr int32_t kNoMemory = -2;

// Adds one zeroed element to a growable slot and returns its index. A slot that holds
// something else, or elements of another size, is refused.
int32_t svc_arradd(qvstmtslot *slot, int32_t elemsize) {
  if (slot == nullptr || elemsize <= 0) return kWrongSlot;
  if (slot->type == qvslot_none) {
    // An unused slot takes its kind from the first element added: 4 bytes makes a variable list,
    // any other size an array. Later calls must use the same size.
    slot->type = elemsize == 4 ? qvslot_varlist : qvslot_array;
    slot->elemsize = elemsize;
    slot->n.count = slot->n.capacity = 0;
    slot->data = nullptr;
  } else if ((slot->type != qvslot_varlist && slot->type != qvslot_array && slot->type != qvslot_effects) ||
             slot->elemsize != elemsize || slot->n.count < 0 || slot->n.count > slot->n.capacity) {
    return kWrongSlot;
  }
  if (slot->n.count == slot->n.capacity) {
    // Keeps the doubled size within range: with 8-byte elements, growth is refused once the
    // capacity is above 33554432.
    if (slot->n.capacity > (1 << 28) / elemsize) return kNoMemory;
    // An empty slot gets room for 10 elements, then 20, then 40.
    const int32_t room = slot->n.capacity < 5 ? 10 : slot->n.capacity * 2;
    Pool *pool = Host::current().require_step().task_pool();
    // The new block is filled before the slot changes, so a failed allocation leaves the old
    // elements and counts as they were.
    void *grown = pool->allocate(static_cast<int64_t>(room) * elemsize, zpool_zero);
    if (grown == nullptr) return kNoMemory;
    if (slot->data != nullptr && slot->n.count > 0) {
      std::memcpy(grown, slot->data, static_cast<size_t>(slot->n.count) * static_cast<size_t>(elemsize));
    }
    if (slot->data != nullptr) pool->release(slot->data);  // a block of another pool stays where it is
    slot->data = grown;
    slot->n.capacity = room;
  }
  // Needed although new blocks come zeroed: svc_varlist sets the count back to 0 and keeps the
  // block, so old numbers may still lie here.
  std::memset(static_cast<char *>(slot->data) + static_cast<size_t>(slot->n.count) * static_cast<size_t>(elemsize), 0,
              static_cast<size_t>(elemsize));
  // An element added while the parser runs (a model variable the effect parser registers)
  // stands where the parser is.
  Step &step = Host::current().require_step();
  // Noted under the index the element is about to get, so this has to come before the count goes
  // up.
  if (auto at = step.parse_place()) step.places().note_item(slot, slot->n.count, *at);
  return slot->n.count++;
}

constexpr int32_t kFunctionWithData = 3;

int32_t svc_varlist(void *ds, qvstmtslot *list, int32_t function, int32_t, const char *name1, int32_t len1,
                    const char *name2, int32_t len2, int32_t form) {
  ParseStepState &state = parse_state();
  const std::string first = name1 && len1 > 0 ? std::string(name1, static_cast<size_t>(len1)) : std::string();
  const std::string second = name2 && len2 > 0 ? std::string(name2, static_cast<size_t>(len2)) : std::string();
  parse::Expansion e;
  if (function != kFunctionWithData || ds == nullptr) {
    e.status = parse::ExpandStatus::no_dataset;
  } else {
    e = parse::expand_element(ds, form, first, second);
  }
  // Kept for svc_varlistmsg, which is given only the status and the names and needs the detail
  // found here.
  state.last_expansion = e;
  state.last_form = form;
  state.last_first = first;
  state.last_second = second;
  if (list != nullptr) {
    // A repeated call replaces the list instead of adding to it. The block itself is kept for
    // reuse.
    if (list->type == qvslot_none || list->type == qvslot_varlist) list->n.count = 0;
    if (e.status == parse::ExpandStatus::ok) {
      for (const parse::DataVariable &v : e.variables) {
        const int32_t at = svc_arradd(list, 4);
        // A failure part way through returns the negative code at once and leaves the variables
        // added so far in the list.
        if (at < 0) return at;
        static_cast<int32_t *>(list->data)[at] = v.number;
      }
    }
  }
  return static_cast<int32_t>(e.status);
}

void svc_varlistmsg(zparsectl *ctl, void *ds, int32_t, const char *name1, int32_t len1, const char *name2, int32_t len2,
                    qvstmtslot *, int32_t, int32_t form, int32_t status) {
  if (status == 0) return;
  ParseStepState &state = parse_state();
  // report_error counts into state.ctl, so outside a parse that set it, the caller's block is
  // used.
  if (state.ctl == nullptr) state.ctl = ctl;
  const std::string first = name1 && len1 > 0 ? std::string(name1, static_cast<size_t>(len1)) : std::string();
  const std::string second = name2 && len2 > 0 ? std::string(name2, static_cast<size_t>(len2)) : std::string();
  int line = state.record.line, column = state.record.column;
  // While the parser runs, the token it looks at is a closer place for the message than the start
  // of the statement.
  if (ParserRun *run = active_run()) {
    line = run->lookahead().line;
    column = run->lookahead().column;
  }
  // The saved detail belongs to the last expansion. It is used only if form and both names agree;
  // otherwise it would describe another element, and the message makes do with the names given
  // here.
  const bool same = state.last_form == form && state.last_first == first && state.last_second == second;
  const std::string detail = same ? state.last_expansion.detail : std::string();
  const std::string dsname = ds ? parse::dataset_display_name(ds) : std::string();
  const std::string written = parse::element_text(form, first, second);
  switch (static_cast<parse::ExpandStatus>(status)) {
    case parse::ExpandStatus::not_found:
      parse::report_error("varnotfound", line, column, {text_arg(detail.empty() ? first : detail), text_arg(dsname)});
      break;
    case parse::ExpandStatus::bad_range:
      parse::report_error("badrange", line, column, {text_arg(written), text_arg(detail)});
      break;
    case parse::ExpandStatus::empty:
      parse::report_error("emptyrange", line, column, {text_arg(written), text_arg(dsname)});
      break;
    case parse::ExpandStatus::no_dataset: parse::report_error("listnodata", line, column, {text_arg(written)}); break;
    default:
      parse::report_error("badrange", line, column, {text_arg(written), text_arg("the list is not complete")});
      break;
  }
}

// The descriptor's counts and keyword pool, written to the log.
void svc_parsedump(int32_t ntokclasses, int32_t nterminals, int32_t poolbytes, const qvgrammar *g) {
  Log &log = Host::current().log();
  log.line("Grammar descriptor: " + std::to_string(ntokclasses) + " token classes, " + std::to_string(nterminals) +
           " terminals, " + std::to_string(poolbytes) + " bytes of keywords");
  if (g == nullptr || g->kwpool == nullptr || g->kwoffset == nullptr) return;
  std::string line;
  // Bounded by both counts, so a caller's number larger than the descriptor's does not read past
  // the offset table.
  for (int t = 1; t <= nterminals && t <= g->nterminals; ++t) {
    const char *entry = g->kwpool + g->kwoffset[t - 1];
    // Terminals count from 1 and offsets from 0. An entry is a length byte and then its
    // characters: 4 followed by DATA gives "DATA". The cast keeps lengths above 127 from turning
    // negative.
    line += (line.empty() ? "" : " ") + std::to_string(t) + "=" +
            std::string(entry + 1, static_cast<unsigned char>(entry[0]));
    // The line is written after the entry that takes it past 80 characters, so entries are not
    // split but lines can run longer.
    if (line.size() > 80) {
      log.line("  " + line);
      line.clear();
    }
  }
  if (!line.empty()) log.line("  " + line);
}

// ---- procedure initialisation ----------------------------------------------------------------
void svc_procbind(void *task, void *parsectx) {
  Step &step = Host::current().require_step();
  // Both handles must be the current step's own, the ones svc_procget1 and svc_procget2 give out;
  // a call with others is ignored without a message.
  if (task != step.task()->handle || parsectx != step.task()->parse) return;
  parse_state().procbound = true;
}

void svc_procslot(void *task, void *area) {
  Step &step = Host::current().require_step();
  if (task != step.task()->handle) return;
  parse_state().procarea = area;
}

void *svc_procget1() { return Host::current().require_step().task()->handle; }
void *svc_procget2() { return Host::current().require_step().task()->parse; }
void *svc_procget3() { return &Host::current().session(); }

}  // namespace

// The service functions are local to their namespace block here, so a new one can be reached only
// after it has been added to this table.
void install_parse_services(ServiceTable &t) {
  t.install<qvservice::qvparse>(svc_parse);
  t.install<qvservice::qvparsecb1>(svc_parsecb1);
  t.install<qvservice::qvparsecb2>(svc_parsecb2);
  t.install<qvservice::qvstmtcur>(svc_stmtcur);
  t.install<qvservice::qvstmtinfo>(svc_stmtinfo);
  t.install<qvservice::qvtoknext>(svc_toknext);
  t.install<qvservice::qvtokend>(svc_tokend);
  t.install<qvservice::qvtokname>(svc_tokname);
  t.install<qvservice::qvtoknum>(svc_toknum);
  t.install<qvservice::qvarradd>(svc_arradd);
  t.install<qvservice::qvvarlist>(svc_varlist);
  t.install<qvservice::qvvarlistmsg>(svc_varlistmsg);
  t.install<qvservice::qvparsedump>(svc_parsedump);
  t.install<qvservice::qvprocbind>(svc_procbind);
  t.install<qvservice::qvprocslot>(svc_procslot);
  t.install<qvservice::qvprocget1>(svc_procget1);
  t.install<qvservice::qvprocget2>(svc_procget2);
  t.install<qvservice::qvprocget3>(svc_procget3);
}

}  // namespace zuv
