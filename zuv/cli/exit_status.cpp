#include "zuv/cli/exit_status.h"

namespace zuv {

int program_exit_status(const std::vector<StepReport> &steps, bool program_errors) {
  int worst = program_errors ? 2 : 0;
  for (const StepReport &s : steps) {
    bool error = false;
    for (const MessageRecord &m : s.messages) error = error || m.severity == Severity::error;
    if (s.failure || (s.status && *s.status == 112) || error) worst = 2;
    else if (s.status && *s.status == 4 && worst < 1) worst = 1;
  }
  return worst;
}

}  // namespace zuv
