/*
 * Reduces the step reports to one number, the highest found, so a warning or a clean step never
 * lowers a 2.
 */
#include "zuv/cli/exit_status.h"

namespace zuv {

int program_exit_status(const std::vector<StepReport> &steps, bool program_errors) {
  int worst = program_errors ? 2 : 0;
  for (const StepReport &s : steps) {
    const std::optional<Severity> severity = worst_severity(s);
    if (severity == Severity::error)
      worst = 2;
    else if (severity == Severity::warning && worst < 1)
      worst = 1;
  }
  return worst;
}

}  // namespace zuv
