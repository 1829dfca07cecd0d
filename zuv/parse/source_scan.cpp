/*
 * Moves a cursor over source text, past comments and quoted strings. Every step goes through
 * advance(), which keeps line and column in line with the offset.
 */
#include "zuv/parse/source_scan.h"

namespace zuv::parse {

void SourceCursor::advance() {
  if (text[at] == '\n') {
    ++line;
    column = 1;
  } else {
    ++column;
  }
  ++at;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool at_block_comment(const SourceCursor &c) { return c.peek() == '/' && c.peek(1) == '*'; }

bool skip_block_comment(SourceCursor &c) {
  c.advance();
  c.advance();
  while (!c.done() && !(c.peek() == '*' && c.peek(1) == '/')) c.advance();
  if (c.done()) return false;
  c.advance();
  c.advance();
  return true;
}

void skip_comment_statement(SourceCursor &c) {
  while (!c.done() && c.peek() != ';') c.advance();
  if (!c.done()) c.advance();
}

bool skip_quoted(SourceCursor &c, std::string *value) {
  const char quote = c.peek();
  c.advance();
  while (!c.done()) {
    const char d = c.peek();
    c.advance();
    if (d == quote) {
      // In 'it''s' the second quote is followed by another, so one is kept and reading goes on.
      if (c.peek() != quote) return true;
      c.advance();
    }
    if (value != nullptr) value->push_back(d);
  }
  return false;
}

}  // namespace zuv::parse
