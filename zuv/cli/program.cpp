#include "zuv/cli/program.h"

#include <cctype>

#include "zuv/data/names.h"
#include "zuv/runtime/session.h"

namespace zuv {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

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

std::vector<ProgramStatement> split_statements(const std::string &src, std::string *error,
                                               int *error_line) {
  std::vector<ProgramStatement> out;
  ProgramStatement current;
  bool started = false;
  bool star_comment = false;  // a statement that starts with '*' is a comment
  int line = 1, column = 1;
  auto advance = [&](size_t &i) {
    if (src[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    ++i;
  };
  for (size_t i = 0; i < src.size();) {
    const char c = src[i];
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      const int start_line = line;
      advance(i);
      advance(i);
      while (i < src.size() && !(src[i] == '*' && i + 1 < src.size() && src[i + 1] == '/')) advance(i);
      if (i >= src.size()) {
        if (error) *error = "the comment that starts here is not ended with */";
        if (error_line) *error_line = start_line;
        return out;
      }
      advance(i);
      advance(i);
      if (started && !star_comment) current.text += ' ';
      continue;
    }
    if (!started) {
      if (is_blank(c)) {
        advance(i);
        continue;
      }
      started = true;
      star_comment = c == '*';
      current = ProgramStatement{};
      current.line = line;
      current.column = column;
      current.begin = i;
    }
    if (c == '\'' || c == '"') {
      const int start_line = line;
      const char quote = c;
      current.text += c;
      advance(i);
      while (true) {
        if (i >= src.size()) {
          if (error) *error = "the quoted string that starts here is not closed";
          if (error_line) *error_line = start_line;
          return out;
        }
        const char d = src[i];
        current.text += d;
        advance(i);
        if (d == quote) {
          if (i < src.size() && src[i] == quote) {
            current.text += src[i];
            advance(i);
            continue;
          }
          break;
        }
      }
      continue;
    }
    if (c == ';') {
      current.end = i + 1;
      if (!star_comment) out.push_back(current);
      started = false;
      star_comment = false;
      advance(i);
      continue;
    }
    current.text += c;
    advance(i);
  }
  if (started && !star_comment) {
    bool blank = true;
    for (char c : current.text) blank = blank && is_blank(c);
    current.end = src.size();
    if (!blank) out.push_back(current);  // a last statement without its semicolon
  }
  return out;
}

std::vector<ProgramItem> read_program(const std::string &source,
                                      const std::vector<ProgramStatement> &statements) {
  std::vector<ProgramItem> items;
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
    const bool global = word == "LIBNAME" || word == "OPTIONS" || word == "OPTION" || word == "%LET" ||
                        word == "RUN" || word == "QUIT";
    if (step != nullptr && !global) {
      step->step_text = source.substr(step_begin, s.end - step_begin);
      continue;
    }
    step = nullptr;
    ProgramItem item;
    item.kind = ProgramItem::global;
    item.statement = s;
    items.push_back(item);
  }
  return items;
}

}  // namespace zuv
