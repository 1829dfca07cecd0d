// Runs the built zuv program on a program text, in a fresh output folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_folder.h"

namespace zuv::test {

struct ZuvRun {
  std::shared_ptr<const TempFolder> folder;  // holds the program and out_dir; removed with the last copy
  int exit_status = -1;
  std::string out_dir;
  std::string stdout_text;
  std::string stderr_text;
  std::string log;        // log.txt
  nlohmann::json record;  // output.json, null when there is none
};

// Writes the program into a fresh temporary folder (with the given extra files beside it)
// and runs zuv on it with the extra arguments. The folder goes with the run.
ZuvRun run_zuv(const std::string &program, const std::vector<std::string> &args = {},
               const std::vector<std::pair<std::string, std::string>> &files = {});
// Runs zuv on a program file that already exists.
ZuvRun run_zuv_file(const std::string &path, const std::vector<std::string> &args = {});
// Runs a program of examples/ as `make run` does, on a copy laid out as the project is
// (examples/NAME beside the example data, the output folder out/ with its out/results), so
// that what the example writes stays inside the run's folder.
ZuvRun run_example(const std::string &name, const std::vector<std::string> &args = {});
// Lays a program of examples/ out in the folder ROOT as run_example does and gives the path
// of its copy; empty when the layout cannot be made.
std::string lay_out_example(const std::string &root, const std::string &name);

// The bytes of a file; empty when it cannot be read.
std::string file_text(const std::string &path);

}  // namespace zuv::test
