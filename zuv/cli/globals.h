// The global statements of a program: LIBNAME, OPTIONS and %LET.
#pragma once

#include <filesystem>

#include "zuv/cli/program.h"

namespace zuv {

class Host;

// Applies one global statement to the session; false (after an ERROR in the log) when the
// statement is not valid.
bool apply_global_statement(Host &host, const ProgramStatement &statement, const std::filesystem::path &program_dir);

}  // namespace zuv
