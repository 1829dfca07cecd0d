// The tokenizer of the statement parser: splits the text of a step into the tokens the
// grammar's terminals name, with the line and column of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/parse.h"

namespace zuv::parse {

// Token classes; the numbers are the grammar's terminal numbers of the classes and of the
// punctuation.
enum TokenClass : uint16_t {
  tok_endjb = 1,      // ;
  tok_name = 2,       // NAMEX
  tok_string = 3,     // QS: '...' or "..." with doubled quotes
  tok_int = 4,        // INT
  tok_number = 5,     // NBR: any other number
  tok_compound = 6,   // a two-level name lib.member
  tok_format = 7,     // a name ending in a period (date9., $char10., best12.2)
  tok_date = 8,       // 'ddmonyyyy'd
  tok_time = 9,       // 'hh:mm[:ss]'t
  tok_datetime = 10,  // 'ddmonyyyy:hh:mm[:ss]'dt
  tok_missing = 11,   // . ._ .A to .Z
  tok_literal = 12,   // a name literal 'text'n
  tok_lparen = 20,
  tok_rparen = 21,
  tok_star = 22,
  tok_dash = 23,
  tok_slash = 24,
  tok_colon = 25,
  tok_equals = 26,
  tok_at = 27,
  tok_bar = 150,
  tok_end = 151,  // the end of the step
};

inline constexpr int kMaxNameLength = 32;

// Something the tokenizer could not read; reported when the parser reaches token `before`.
struct LexicalError {
  size_t before;  // index of the token it precedes
  int line = 0;
  int column = 0;
  std::string message;  // name of the host message
  std::vector<std::string> args;
};

struct TokenStream {
  // The records handed to the module; text points into the step's text. The last token is
  // the end of the step. The vector is never resized after tokenizing, so addresses hold.
  std::vector<qvtoken> tokens;
  // Per token: the value of a quoted string or name literal (quotes removed, doubled
  // quotes undoubled); the text itself for other tokens.
  std::vector<std::string> values;
  std::vector<LexicalError> errors;
};

// Tokenizes a step. first_line and first_column place the text's first character in the
// program. Comments (/* */, and statements that begin with *) are skipped.
TokenStream tokenize(const std::string &text, int first_line, int first_column);

}  // namespace zuv::parse
