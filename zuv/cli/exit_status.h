// zuv's exit status from the steps of a run.
#pragma once

#include <vector>

#include "zuv/output/step_report.h"

namespace zuv {

// 0 every step clean; 1 warnings only; 2 a step met an error (worst_severity), or the program
// could not be run.
int program_exit_status(const std::vector<StepReport> &steps, bool program_errors);

}  // namespace zuv
