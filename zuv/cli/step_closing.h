// The line that closes a step in the log when its outcome needs saying: a failure code, or
// status 4 (exit status 1) from a step that wrote no WARNING, so that the log shows why.
#pragma once

#include "zuv/output/step_report.h"

namespace zuv {

class Host;

void close_step_in_log(Host &host, const StepReport &step);

}  // namespace zuv
