// Runs a zuv program: applies its global statements, runs every step through the procedure
// module, and writes the log, the listing and output.json into the output folder.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zuv {

struct RunOptions {
  std::string program;
  std::string out_dir = "out";
  std::string work_dir;     // empty: a fresh temporary folder
  std::string module_path;  // empty: libzuvquarn.so beside the zuv executable
  std::vector<std::pair<std::string, std::string>> libraries;
  std::vector<std::pair<std::string, std::string>> lets;
  std::vector<std::pair<std::string, std::string>> options;
  std::optional<std::string> debug;
  bool graphics = true;
  bool all_graph_data = false;   // every graph's rows in its data file, however many
  bool dump_statements = false;  // print each step's statement nodes after its parse
  std::optional<bool> progress;  // the progress line; unset: when standard error is a terminal
};

// Exit status: 0 all steps clean, 1 warnings only, 2 a step failed, ended with 112, wrote an
// ERROR, or the program could not be run; 128 plus the signal's number (130, 143, 129) when
// SIGINT, SIGTERM or SIGHUP stopped the run, 141 (SIGPIPE's) when standard output or error
// was closed under it.
int run_program(const RunOptions &options);

}  // namespace zuv
