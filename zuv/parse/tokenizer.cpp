/*
 * Turns the text of one step into a token stream in a single pass from left to right. The main
 * loop skips blanks and comments, chooses a reader by looking at the next few characters, and that
 * reader moves the shared cursor past its characters before it pushes a token or records an error.
 * An error does not stop the pass: it carries the index that the next token will get, which fixes
 * its place in the stream. Quoted dates and times become numbers here. Tokens point into the
 * caller's string, which must outlive the stream unchanged.
 */
#include "zuv/parse/tokenizer.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "host/missing.h"
#include "zuv/data/names.h"
#include "zuv/parse/source_scan.h"

namespace zuv::parse {
namespace {

bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Days from 1 January 1960 to the given day of the proleptic Gregorian calendar.
long days_since_1960(long y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, so the leap day falls last and needs
  // no special case. 1 January 1960 becomes year 1959, day 306 counted from 1 March.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, so yoe stays within 0
  // to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days_from_1970 = era * 146097 + static_cast<long>(doe) - 719468;
  // 3653 days lie between 1 January 1960 and 1 January 1970, so 1 January 1960 gives -3653 + 3653
  // = 0.
  return days_from_1970 + 3653;
}

bool leap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// ddMONyy or ddMONyyyy; two-digit years 00 to 39 are 2000 to 2039, 40 to 99 are 1940 to
// 1999. *used is the number of characters read.
bool parse_date(const std::string &s, double *value, size_t *used) {
  static const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  size_t start = i;
  while (i < s.size() && digit(s[i]) && i - start < 2) ++i;
  if (i == start) return false;
  const int day = std::atoi(s.substr(start, i - start).c_str());
  if (i + 3 > s.size()) return false;
  const std::string mon = upper_ascii(s.substr(i, 3));
  int month = 0;
  for (int k = 0; k < 12; ++k) {
    if (mon == kMonths[k]) month = k + 1;
  }
  if (month == 0) return false;
  i += 3;
  start = i;
  while (i < s.size() && digit(s[i]) && i - start < 4) ++i;
  const size_t ndigits = i - start;
  // Three digits are refused; a fifth digit stays unread, and read_quoted rejects it as left-over
  // text.
  if (ndigits != 2 && ndigits != 4) return false;
  long year = std::atol(s.substr(start, ndigits).c_str());
  if (ndigits == 2) year += year < 40 ? 2000 : 1900;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The day can be checked only once the year is known: 29FEB60 passes, 29FEB61 does not.
  const int last = kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0);
  if (day < 1 || day > last) return false;
  *value = static_cast<double>(days_since_1960(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
  *used = i;
  return true;
}

// hh:mm[:ss[.fff]], as seconds.
bool parse_time(const std::string &s, double *value) {
  size_t i = 0;
  auto number = [&](int maxdigits, long *out) {
    const size_t start = i;
    while (i < s.size() && digit(s[i]) && static_cast<int>(i - start) < maxdigits) ++i;
    if (i == start) return false;
    *out = std::atol(s.substr(start, i - start).c_str());
    return true;
  };
  long h = 0, m = 0, sec = 0;
  if (!number(2, &h) || i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!number(2, &m) || m > 59) return false;
  double frac = 0;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!number(2, &sec) || sec > 59) return false;
    if (i < s.size() && s[i] == '.') {
      const size_t start = i;
      ++i;
      while (i < s.size() && digit(s[i])) ++i;
      // The period is part of the converted text: ".25" gives 0.25, and a period without digits
      // gives 0.
      frac = std::strtod(s.substr(start, i - start).c_str(), nullptr);
    }
  }
  // The whole string must be used up. 9:05 gives 9 * 3600 + 5 * 60 = 32700 seconds; 24:00 is
  // refused.
  if (i != s.size() || h > 23) return false;
  *value = static_cast<double>(h * 3600 + m * 60 + sec) + frac;
  return true;
}

// One object serves one call of run, which moves the result out. The text is held by reference and
// must stay alive meanwhile.
class Tokenizer {
 public:
  Tokenizer(const std::string &text, int line, int column) : s_(text), c_{text, 0, line, column} {}

  TokenStream run() {
    bool statement_start = true;
    while (true) {
      skip_space_and_comments();
      if (c_.at >= s_.size()) break;
      // A star opens a comment only where a statement could begin; elsewhere it is the token
      // tok_star. The flag stays true after the comment, so several can follow one another.
      if (statement_start && s_[c_.at] == '*') {
        skip_comment_statement(c_);
        continue;
      }
      statement_start = false;
      const size_t start = c_.at;
      const int line = c_.line, column = c_.column;
      const char c = s_[c_.at];
      if (c == ';') {
        advance();
        // An empty statement (";;") is nothing.
        const bool empty = out_.tokens.empty() || out_.tokens.back().cls == tok_endjb;
        if (!empty) push(tok_endjb, start, line, column);
        statement_start = true;
      } else if (name_start(c)) {
        read_name(start, line, column);
      } else if (c == '$' && c_.at + 1 < s_.size() && name_start(s_[c_.at + 1])) {
        read_dollar_format(start, line, column);
      } else if (digit(c) || (c == '.' && c_.at + 1 < s_.size() && digit(s_[c_.at + 1])) ||
                 (c == '-' && signed_number_allowed() && c_.at + 1 < s_.size() &&
                  (digit(s_[c_.at + 1]) || (s_[c_.at + 1] == '.' && c_.at + 2 < s_.size() && digit(s_[c_.at + 2]))))) {
        read_number(start, line, column);
      } else if (c == '.') {
        read_missing(start, line, column);
      } else if (c == '\'' || c == '"') {
        read_quoted(start, line, column);
      } else if (const uint16_t cls = punctuation(c)) {
        advance();
        push(cls, start, line, column);
      } else {
        advance();
        error(line, column, "badchar", {std::string(1, c)});
      }
    }
    push(tok_end, s_.size(), c_.line, c_.column);
    for (size_t k = 0; k < out_.tokens.size(); ++k) out_.tokens[k].index = static_cast<int32_t>(k);
    return std::move(out_);
  }

 private:
  static uint16_t punctuation(char c) {
    switch (c) {
      case '(': return tok_lparen;
      case ')': return tok_rparen;
      case '*': return tok_star;
      case '-': return tok_dash;
      case '/': return tok_slash;
      case ':': return tok_colon;
      case '=': return tok_equals;
      case '@': return tok_at;
      case '|': return tok_bar;
      default: return 0;
    }
  }

  void advance() { c_.advance(); }

  void skip_space_and_comments() {
    while (!c_.done()) {
      if (is_blank(c_.peek())) {
        advance();
      } else if (at_block_comment(c_)) {
        const int line = c_.line, column = c_.column;
        if (!skip_block_comment(c_)) error(line, column, "unclosedcomment", {});
      } else {
        return;
      }
    }
  }

  // A minus sign belongs to a number right after "=" or "(": REF=-1 is the number -1.
  bool signed_number_allowed() const {
    if (out_.tokens.empty()) return false;
    const uint16_t prev = out_.tokens.back().cls;
    // After any other token the minus becomes tok_dash, which keeps the two names of x1-x5 and its
    // hyphen apart.
    return prev == tok_equals || prev == tok_lparen;
  }

  // What follows the name decides its class. A period with a letter or underscore after it makes a
  // two-level name, a period alone or with digits makes a format, and no period makes a plain
  // name. So best12.2 is read as best12, the period and 2.
  void read_name(size_t start, int line, int column) {
    while (c_.at < s_.size() && name_char(s_[c_.at])) advance();
    if (c_.at < s_.size() && s_[c_.at] == '.') {
      if (c_.at + 1 < s_.size() && name_start(s_[c_.at + 1])) {
        const size_t first_end = c_.at;
        advance();
        const size_t second = c_.at;
        while (c_.at < s_.size() && name_char(s_[c_.at])) advance();
        // Each half is measured by itself, without the period. A name that is too long is still
        // pushed, so the error refers to its own token.
        check_name_length(start, first_end, line, column);
        check_name_length(second, c_.at, line, column);
        push(tok_compound, start, line, column);
        return;
      }
      advance();  // a format name: name. or name.digits
      while (c_.at < s_.size() && digit(s_[c_.at])) advance();
      push(tok_format, start, line, column);
      return;
    }
    check_name_length(start, c_.at, line, column);
    push(tok_name, start, line, column);
  }

  void read_dollar_format(size_t start, int line, int column) {
    advance();
    while (c_.at < s_.size() && name_char(s_[c_.at])) advance();
    if (c_.at < s_.size() && s_[c_.at] == '.') {
      advance();
      while (c_.at < s_.size() && digit(s_[c_.at])) advance();
      push(tok_format, start, line, column);
    } else {
      // Without the period, the characters already read are dropped and one error at the dollar
      // sign stands for them all.
      error(line, column, "badchar", {"$"});
    }
  }

  void check_name_length(size_t from, size_t to, int line, int column) {
    if (to - from > static_cast<size_t>(kMaxNameLength)) {
      error(line, column, "longname", {s_.substr(from, to - from)});
    }
  }

  void read_number(size_t start, int line, int column) {
    bool integer = true;
    if (s_[c_.at] == '-') advance();
    while (c_.at < s_.size() && digit(s_[c_.at])) advance();
    if (c_.at < s_.size() && s_[c_.at] == '.') {
      integer = false;
      advance();
      while (c_.at < s_.size() && digit(s_[c_.at])) advance();
    }
    if (c_.at < s_.size() && (s_[c_.at] == 'e' || s_[c_.at] == 'E')) {
      // An e without digits is no exponent: the cursor goes back to it, and the check below then
      // reports the number. Offset and column are enough to restore, because no newline can have
      // been crossed.
      const size_t save = c_.at;
      const int save_col = c_.column;
      advance();
      if (c_.at < s_.size() && (s_[c_.at] == '+' || s_[c_.at] == '-')) advance();
      if (c_.at < s_.size() && digit(s_[c_.at])) {
        integer = false;
        while (c_.at < s_.size() && digit(s_[c_.at])) advance();
      } else {
        c_.at = save;
        c_.column = save_col;
      }
    }
    const std::string text = s_.substr(start, c_.at - start);
    // Takes the whole run into one error, so 12abc or 1.2.3 does not fall apart into several
    // tokens.
    if (c_.at < s_.size() && (name_char(s_[c_.at]) || s_[c_.at] == '.')) {
      while (c_.at < s_.size() && (name_char(s_[c_.at]) || s_[c_.at] == '.')) advance();
      error(line, column, "badnumber", {s_.substr(start, c_.at - start)});
      return;
    }
    const double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) {
      error(line, column, "numtoolarge", {text});
      return;
    }
    const size_t at = out_.tokens.size();
    // The class follows the spelling, not the value: 5 is tok_int, while 5. and 5e0 are
    // tok_number.
    push(integer ? tok_int : tok_number, start, line, column);
    out_.tokens[at].number = value;
  }

  void read_missing(size_t start, int line, int column) {
    advance();
    // A letter or underscore is taken only when no further name character follows: .A is one
    // token, while .AB gives a bare period and then the name AB.
    if (c_.at < s_.size() && (s_[c_.at] == '_' || std::isalpha(static_cast<unsigned char>(s_[c_.at]))) &&
        (c_.at + 1 >= s_.size() || !name_char(s_[c_.at + 1]))) {
      advance();
    }
    const size_t at = out_.tokens.size();
    push(tok_missing, start, line, column);
    // The result is dereferenced unchecked, so parse_missing must accept a period alone, with an
    // underscore, or with one letter of either case.
    out_.tokens[at].number = *parse_missing(s_.substr(start, c_.at - start));
  }

  void read_quoted(size_t start, int line, int column) {
    std::string value;
    if (!skip_quoted(c_, &value)) {
      error(line, column, "unclosedstring", {});
      return;
    }
    const size_t suffix_start = c_.at;
    while (c_.at < s_.size() && name_char(s_[c_.at])) advance();
    const std::string suffix = upper_ascii(s_.substr(suffix_start, c_.at - suffix_start));
    const std::string text = s_.substr(start, c_.at - start);
    uint16_t cls = tok_string;
    double number = 0;
    if (suffix == "N") {
      cls = tok_literal;
    } else if (suffix == "D" || suffix == "DT") {
      size_t used = 0;
      double days = 0;
      bool ok = parse_date(value, &days, &used);
      double seconds = 0;
      if (ok && suffix == "D") {
        ok = used == value.size();
      } else if (ok) {
        // A datetime needs a colon right after the date and then a complete time.
        // '02JAN1960:00:00:10'dt gives 1 * 86400 + 10 = 86410.
        ok = used < value.size() && value[used] == ':' && parse_time(value.substr(used + 1), &seconds);
      }
      if (!ok) {
        error(line, column, "badconstant", {text, suffix == "D" ? "date" : "datetime"});
        return;
      }
      cls = suffix == "D" ? tok_date : tok_datetime;
      number = suffix == "D" ? days : days * 86400.0 + seconds;
    } else if (suffix == "T") {
      if (!parse_time(value, &number)) {
        error(line, column, "badconstant", {text, "time"});
        return;
      }
      cls = tok_time;
    } else if (!suffix.empty()) {
      error(line, column, "badsuffix", {text});
      return;
    }
    const size_t at = out_.tokens.size();
    push(cls, start, line, column);
    // Replaces the source text that push stored with the text inside the quotes, for dates and
    // times as well.
    out_.values[at] = value;
    out_.tokens[at].number = number;
  }

  void push(uint16_t cls, size_t start, int line, int column) {
    qvtoken t{};
    t.cls = cls;
    // The cursor must already be past the token, since the length is measured from start to it.
    // Lengths are cut to 65535 to fit 16 bits; the copy in values is cut as well, except for
    // quoted tokens, whose full value is set afterwards.
    t.length = static_cast<uint16_t>(std::min<size_t>(c_.at - start, 0xFFFF));
    t.text = s_.data() + start;
    t.line = line;
    t.column = column;
    out_.tokens.push_back(t);
    out_.values.push_back(s_.substr(start, t.length));
  }

  void error(int line, int column, const char *message, std::vector<std::string> args) {
    out_.errors.push_back(LexicalError{out_.tokens.size(), line, column, message, std::move(args)});
  }

  const std::string &s_;
  SourceCursor c_;
  TokenStream out_;
};

}  // namespace

TokenStream tokenize(const std::string &text, int first_line, int first_column) {
  return Tokenizer(text, first_line, first_column).run();
}

}  // namespace zuv::parse
