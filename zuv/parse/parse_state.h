// The statement parser's state for one step: the statement cursor and record the module
// reads, the parse that is running, and the error count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/parse.h"
#include "zuv/parse/varlists.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/step.h"

namespace zuv::parse {

class ParserRun;
struct ParseStepState;

// What qvstmtcur hands out: it leads to the step's parser state.
struct StatementCursor {
  ParseStepState *state = nullptr;
};

struct ParseStepState : StepState {
  ParseStepState() { cursor.state = this; }

  StatementCursor cursor;
  qvstmtrec record{};           // the statement being read (qvstmtinfo)
  int statements = 0;           // statements begun
  int written_statements = 0;   // statements the program ended with its own semicolon
  ParserRun *active = nullptr;  // the parse that is running, if any
  zparsectl *ctl = nullptr;     // its control block
  int errors = 0;               // errors the parser reported in this step
  // Errors of one statement past the first few are counted but not shown, so one mistake
  // (or a long run of stray words) cannot fill the log.
  int error_statement = -1;  // the written statement the errors below belong to
  int shown_in_statement = 0;
  int hidden_in_statement = 0;
  int statement_line = 0;
  // The written statement whose errors ended at a keyword read as a variable (its semicolon
  // missing before it): the parser's errors after it are those of its repairs, not the user's.
  int cut_statement = -1;
  // Says how many errors of the last statement were not shown, if any.
  void note_hidden_errors();
  int16_t written = 0;  // the count last stored in the control block

  // The last expansion of qvvarlist, for qvvarlistmsg.
  Expansion last_expansion;
  int last_form = 0;
  std::string last_first, last_second;

  bool procbound = false;    // qvprocbind was called
  void *procarea = nullptr;  // the area of qvprocslot

  // The step has no input data set: where the PROC statement is and why. Said at the end of
  // the step unless the procedure said it itself.
  struct MissingInput {
    int line = 0, column = 0;
    std::string why;
  };
  std::optional<MissingInput> missing_input;
  void step_ended(Step &step) override;
};

// The running step's parser state.
ParseStepState &parse_state();

inline constexpr int kErrorsShownPerStatement = 5;

// Writes a host message about a place in the program and counts it as a parse error of the
// step: the step then fails with the count, and the control block holds it too (unless the
// module has stored a failure code of its own there). Past the first few of a statement the
// message is counted only; after a keyword read as a variable in the statement, neither.
void report_error(const std::string &message, int line, int column, std::vector<MessageArg> args);

}  // namespace zuv::parse
