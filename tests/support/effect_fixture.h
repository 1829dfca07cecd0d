// Hand-made statements for the effect parser and the design record: a control block on the
// running step with the fixture data set LEVELS.STUDY as the step's data set, a main node and
// a model node with value slots. Use inside LevelsHost::run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "levels/effparse.h"
#include "tests/support/test_host.h"

namespace levels_test {

// Variables of LEVELS.STUDY by number.
enum : int32_t {
  v_t = 1,
  v_a,
  v_b,
  v_c,
  v_d,
  v_x,
  v_x1,
  v_x2,
  v_x3,
  v_re1,
  v_re2,
  v_name,
  v_region,
  v_grade,
  v_long1,
  v_long2,
};

// A host whose library LEVELS holds the fixture data sets.
struct LevelsHost : zuv::test::TestHost {
  LevelsHost();
};

class Statements {
 public:
  explicit Statements(int32_t namelimit = 40);

  zparsectl *ctl() { return ctl_; }
  zeffparse *state() { return state_; }
  qvstmt *main() { return &main_; }
  qvstmt *model() { return &model_; }
  void *dataset() { return ctl_->dataset; }

  // A list of variable numbers in a slot of the main node, as the parser leaves it.
  void set_list(int32_t slot, const std::vector<int32_t> &varnums);
  // A term of the given members: (role, entry) pairs, added in canonical order.
  zeffspec *term(const std::vector<std::pair<int32_t, int32_t>> &members);
  // The names of the effects in the model node's effect vector, in order.
  std::vector<std::string> vector_names();
  int32_t vector_count();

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
