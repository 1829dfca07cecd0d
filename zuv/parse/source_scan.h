// The lexical rules that decide where a statement ends: blanks, /* */ comments, comment
// statements (* ... ;) and quoted strings. The program reader, which splits a program into
// statements, and the tokenizer, which reads each step, both scan through these, so they
// always agree on which semicolon ends a statement.
#pragma once

#include <cstddef>
#include <string>

namespace zuv::parse {

// A place in a text, with the line and column of the character there.
struct SourceCursor {
  const std::string &text;
  size_t at = 0;
  int line = 1;
  int column = 1;

  bool done() const { return at >= text.size(); }
  // The character `ahead` places on; NUL past the end.
  char peek(size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
  void advance();
};

bool is_blank(char c);

// At "/*": moves past the "*/" that closes it; false, at the end, when none does.
bool at_block_comment(const SourceCursor &c);
bool skip_block_comment(SourceCursor &c);

// At the '*' that starts a statement: moves past the next ';' (or to the end). Nothing in a
// comment statement counts, quotes and "/*" included, so an apostrophe in it is harmless.
void skip_comment_statement(SourceCursor &c);

// At a quote: moves past the quote that closes it (a doubled quote stands for one) and gives
// the text between with doubled quotes undoubled; false, at the end, when none closes it.
bool skip_quoted(SourceCursor &c, std::string *value);

}  // namespace zuv::parse
