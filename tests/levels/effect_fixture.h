// Hand-made statements for the effect parser and the design record: a control block on the
// running step, a main node and a model node with value slots, and a table of variables that
// the parser's look-up hooks answer from. Use inside TestHost::run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/data.h"
#include "levels/effparse.h"

namespace levels_test {

struct Var {
  std::string name;
  uint8_t type = qvvar_num;  // qvvar_num or qvvar_char
  int32_t length = 8;        // storage length
  int16_t fmtwidth = 0;      // with a format when non-zero
};

class Statements {
 public:
  // Variables are numbered from 1 in the order given.
  explicit Statements(std::vector<Var> vars, int32_t namelimit = 40);

  zparsectl *ctl() { return ctl_; }
  zeffparse *state() { return state_; }
  qvstmt *main() { return &main_; }
  qvstmt *model() { return &model_; }

  // A list of variable numbers in a slot of the main node, as the parser leaves it.
  void set_list(int32_t slot, const std::vector<int32_t> &varnums);
  // A term of the given members: (role, entry) pairs, added in canonical order.
  zeffspec *term(const std::vector<std::pair<int32_t, int32_t>> &members);
  // The names of the effects in the model node's effect vector, in order.
  std::vector<std::string> vector_names();
  int32_t vector_count();

  static qvvardesc *descriptor(int32_t varnum);  // the table's descriptor, null when none

 private:
  zparsectl *ctl_ = nullptr;
  zeffparse *state_ = nullptr;
  qvstmt main_{};
  qvstmt model_{};
  std::vector<qvstmtslot> main_slots_;
  std::vector<qvstmtslot> model_slots_;
  std::vector<std::vector<int32_t>> lists_;
};

std::string name_of(const zeffspec *e);

}  // namespace levels_test
