// The statement nodes of a step, built by the grammar's actions as the parser runs them:
// nodes, flags, value slots, number checks, variable lists, new-name lists, BY lists and
// data sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/parse.h"
#include "zuv/parse/data_bridge.h"
#include "zuv/parse/grammar_view.h"
#include "zuv/parse/parse_state.h"
#include "zuv/runtime/step.h"

namespace zuv::parse {

// A token as the builder keeps it: the record, its value and the terminal it was read as.
struct SeenToken {
  const qvtoken *token = nullptr;
  std::string value;
  int terminal = 0;
};

class StatementBuilder {
 public:
  StatementBuilder(Step &step, zparsectl *ctl, ParseStepState &state, const GrammarView &g);

  // What the parser must do after an action.
  enum class Next { go_on, skip_options };

  // Runs action a with the token the parser looks at.
  Next act(int a, const qvtoken *lookahead, void *parse_record);
  // A token has been read as terminal t.
  void shifted(int t, const qvtoken &token, const std::string &value);
  // The text of a data-set option list, which the parser skipped.
  void dataset_options(const std::vector<SeenToken> &tokens);

  void statement_begins();
  void statement_ends();
  // In a statement with a syntax error only the node structure is kept up.
  void set_error_mode(bool on) { error_mode_ = on; }

  // For the trace: what an action does.
  std::string describe(int a) const;

 private:
  qvstmt *new_node(const std::string &name, int capacity);
  qvstmt *main_node(int capacity);
  qvstmtslot *slot(qvstmt *node, int n);
  void *allocate(int64_t bytes);

  void store_value(const SeenToken &t);
  void element_read(int form);
  void append_variables(const std::vector<DataVariable> &vars, const SeenToken &at, int form);
  void new_name_read();
  void dataset_named(int slot_number, int mode);
  void default_dataset(int slot_number);
  void note_input(const std::string &name);
  // A name that was refused as a variable: when it begins a statement, the note that a
  // semicolon may be missing, and no further error of the statement.
  void keyword_as_variable(const qvtoken &at,
                           const std::string &name);  // the step's input data set, for its output's heading
  void by_part(int part);
  void effect_action(int code, int sub, const qvtoken *lookahead, void *parse_record);
  std::string list_owner() const;  // "the FREQ statement", "the VAR= option"
  void report(const std::string &message, const qvtoken *at, std::vector<MessageArg> args);
  Place place_of(const qvtoken *t) const;  // the statement keyword's for none

  Step &step_;
  zparsectl *ctl_;
  ParseStepState &state_;
  const GrammarView &g_;
  bool error_mode_ = false;

  qvstmt *main_ = nullptr;
  qvstmt *current_ = nullptr;
  qvstmt *last_ = nullptr;       // the end of the node chain
  bool proc_statement_ = false;  // kind 1 seen in this statement

  std::string keyword_;  // the statement's keyword
  std::string option_;   // the last keyword read (names an option in messages)
  Place option_place_;   // where it was: the place of the flags and lists it gives

  struct PendingValue {
    bool active = false;
    qvstmt *node = nullptr;
    int slot = 0;
    int type = 0;
    int limit = 0;
    std::string option;
  } value_;
  struct PendingCheck {
    bool active = false;
    double low = 0, high = 0;
    bool has_high = false;
  } check_;

  struct ListTarget {
    bool active = false;
    qvstmt *node = nullptr;
    int slot = 0;
    int type = 0;
    std::string owner;  // for messages
  } list_;
  bool name_expected_ = false;
  std::vector<SeenToken> names_;  // names of the element being read
  bool ds_expected_ = false;
  SeenToken ds_token_;
  bool input_named_ = false;  // DATA= or PSDATA= was given, whether or not it could be used

  // BY: per variable of slot 0, whether it is DESCENDING.
  std::vector<ByVariable> by_;
  bool by_descending_next_ = false;
  bool by_notsorted_ = false;
};

}  // namespace zuv::parse
