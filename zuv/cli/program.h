// A zuv program: global statements (LIBNAME, OPTIONS, %LET, comments) and procedure steps
// (PROC name ...; statements; ended by RUN;, QUIT;, the next PROC or the end of the text).
#pragma once

#include <string>
#include <vector>

namespace zuv {

struct ProgramStatement {
  std::string text;  // without its semicolon; comments removed
  int line = 1;      // line of its first character
  int column = 1;
  size_t begin = 0;  // source offsets: its first character, and one past its semicolon
  size_t end = 0;
};

// Splits a program into statements. Quoted strings (with doubled quotes) keep their
// semicolons; /* */ comments and statements starting with '*' are dropped. An unterminated
// comment or string is reported through *error (with its line) and ends the split.
std::vector<ProgramStatement> split_statements(const std::string &source, std::string *error, int *error_line);

struct ProgramItem {
  enum Kind { global, step } kind = global;
  ProgramStatement statement;  // a global statement
  std::string proc;            // a step: the upper-case procedure name
  std::string step_text;       // a step: its source from PROC to the last statement's ';'
  int step_line = 1;           // where step_text starts in the program
  int step_column = 1;
};

// Groups statements into global statements and steps; a step keeps its source text as it
// stands (comments included), so positions in it map back to the program.
std::vector<ProgramItem> read_program(const std::string &source, const std::vector<ProgramStatement> &statements);

}  // namespace zuv
