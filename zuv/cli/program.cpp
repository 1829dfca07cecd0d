/*
 * Turns program text into work for the runner in two passes: one scan cuts it into statements with
 * their source offsets, then these are grouped into procedure steps and global items. The second
 * pass slices the source by those offsets, so both functions must get the same unchanged text.
 */
#include "zuv/cli/program.h"

#include <cctype>

#include "zuv/data/names.h"
#include "zuv/parse/source_scan.h"
#include "zuv/runtime/session.h"

namespace zuv {
namespace {

using parse::is_blank;

std::string first_word(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  size_t j = i;
  while (j < text.size() && !is_blank(text[j]) && text[j] != '=' && text[j] != ';') ++j;
  return upper_ascii(text.substr(i, j - i));
}

std::string second_word(const std::string &text) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  while (i < text.size() && !is_blank(text[i])) ++i;
  while (i < text.size() && is_blank(text[i])) ++i;
  size_t j = i;
  while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
  return upper_ascii(text.substr(i, j - i));
}

}  // namespace

std::vector<ProgramStatement> split_statements(const std::string &src, std::string *error, int *error_line) {
  std::vector<ProgramStatement> out;
  ProgramStatement current;
  bool started = false;
  parse::SourceCursor c{src};
  // The complete statements before the fault are returned and the open one is dropped; run_steps
  // logs the error and still runs those returned.
  auto fail = [&](const char *what, int line) {
    if (error) *error = what;
    if (error_line) *error_line = line;
    return out;
  };
  while (!c.done()) {
    const int line = c.line;
    if (parse::at_block_comment(c)) {
      if (!parse::skip_block_comment(c)) return fail("the comment that starts here is not ended with */", line);
      if (started) current.text += ' ';
      continue;
    }
    const char ch = c.peek();
    if (!started) {
      if (is_blank(ch)) {
        c.advance();
      } else if (ch == '*') {
        parse::skip_comment_statement(c);
      } else {
        started = true;
        current = ProgramStatement{};
        current.line = c.line;
        current.column = c.column;
        current.begin = c.at;
      }
      continue;
    }
    if (ch == '\'' || ch == '"') {
      const size_t from = c.at;
      if (!parse::skip_quoted(c, nullptr)) return fail("the quoted string that starts here is not closed", line);
      current.text += src.substr(from, c.at - from);
      continue;
    }
    c.advance();
    if (ch == ';') {
      // The cursor is already past the ';': RUN; at offset 10 has begin 10 and end 14.
      current.end = c.at;
      bool blank = true;
      for (char t : current.text) blank = blank && is_blank(t);
      if (!blank) out.push_back(current);  // ";;" holds an empty statement: nothing
      started = false;
      continue;
    }
    current.text += ch;
  }
  if (started) {
    current.end = src.size();
    out.push_back(current);  // a last statement without its semicolon
  }
  return out;
}

std::vector<ProgramItem> read_program(const std::string &source, const std::vector<ProgramStatement> &statements) {
  std::vector<ProgramItem> items;
  // Points into items, where a push_back may move the elements, so it is set again after a PROC is
  // added and cleared before a global item is.
  ProgramItem *step = nullptr;
  size_t step_begin = 0;
  for (const ProgramStatement &s : statements) {
    const std::string word = first_word(s.text);
    if (word == "PROC") {
      items.push_back(ProgramItem{});
      step = &items.back();
      step->kind = ProgramItem::step;
      step->proc = second_word(s.text);
      step->step_line = s.line;
      step->step_column = s.column;
      step->step_text = source.substr(s.begin, s.end - s.begin);
      step_begin = s.begin;
      continue;
    }
    if (step != nullptr && (word == "RUN" || word == "QUIT")) {
      step = nullptr;
      continue;
    }
    const bool global =
        word == "LIBNAME" || word == "OPTIONS" || word == "OPTION" || word == "%LET" || word == "RUN" || word == "QUIT";
    if (step != nullptr && !global) {
      // Cut again from PROC, which keeps the comments: PROC QUARNEL; MODEL y=x; grows from 13
      // characters to 24.
      step->step_text = source.substr(step_begin, s.end - step_begin);
      continue;
    }
    // A global statement closes an open step, so a later MODEL without a new PROC becomes a global
    // item, which apply_global_statement refuses.
    step = nullptr;
    ProgramItem item;
    item.kind = ProgramItem::global;
    item.statement = s;
    items.push_back(item);
  }
  return items;
}

}  // namespace zuv
