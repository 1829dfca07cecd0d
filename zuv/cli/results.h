// What a run leaves at its end, for the steps that ran: the listing closed, output.json and
// report.html. Each file that cannot be written is named in an ERROR. When memory runs out
// while one is made, the reserve goes back (zuv/kernel/memory_reserve.h) and it is made once
// more.
#pragma once

#include <string>
#include <vector>

#include "zuv/output/program_output.h"
#include "zuv/output/step_report.h"

namespace zuv {

class Host;

// False when a file could not be written.
bool write_results(Host &host, const std::string &out_dir, const std::string &program, ProgramOutput &delivered,
                   const std::vector<StepReport> &reports);

}  // namespace zuv
