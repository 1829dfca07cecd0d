#include "zuv/cli/runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "zuv/cli/exit_status.h"
#include "zuv/cli/globals.h"
#include "zuv/cli/out_lock.h"
#include "zuv/cli/program.h"
#include "zuv/cli/work_folder.h"
#include "zuv/graphics/graph_files.h"
#include "zuv/output/program_output.h"
#include "zuv/output/step_report.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/loader.h"
#include "zuv/runtime/output_file.h"
#include "zuv/runtime/paths.h"

namespace fs = std::filesystem;

namespace zuv {
namespace {


std::string default_module_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "libzuvquarn.so";
  return (exe.parent_path() / "libzuvquarn.so").string();
}


// The whole run; run_program turns any exception left into an ERROR.
int run(Host &host, const RunOptions &opts) {
  Log &log = host.log();
  std::error_code ec;
  fs::create_directories(opts.out_dir, ec);
  std::string problem = folder_problem(opts.out_dir);
  if (!problem.empty()) {
    host.host_message("noout", {text_arg(opts.out_dir), text_arg(ec ? ec.message() : problem)});
    return 2;
  }
  OutputFolderLock lock;
  bool busy = false;
  if (!lock.take(opts.out_dir, &busy, &problem)) {
    if (busy) host.host_message("outbusy", {text_arg(opts.out_dir)});
    else host.host_message("noout", {text_arg(opts.out_dir), text_arg(problem)});
    return 2;
  }
  const std::string log_path = (fs::path(opts.out_dir) / "log.txt").string();
  if (!log.open_file(log_path, &problem)) {
    host.host_message("nowrite", {text_arg(log_path), text_arg(problem)});
    return 2;
  }

  Session &session = host.session();
  bool program_errors = false;
  for (const auto &[name, value] : opts.options) {
    std::string why;
    if (!session.set_option(name, value, &why)) {
      host.host_message("cmdoption", {text_arg(name), text_arg(why)});
      program_errors = true;
    }
  }
  if (!opts.graphics) session.set_option("NOGRAPHICS", "", nullptr);
  if (opts.dump_statements) session.set_setting("DUMP_STATEMENTS", "1");
  for (const auto &[name, value] : opts.lets) session.set_macro(name, value);
  if (opts.debug) {
    session.set_setting("DEBUG", *opts.debug);
  } else if (const char *env = std::getenv("DEBUG")) {
    session.set_setting("DEBUG", env);
  }
  for (const auto &[name, folder] : opts.libraries) {
    problem = folder_problem(folder);
    if (!problem.empty()) {
      host.host_message("cmdlib", {text_arg(name), text_arg(folder), text_arg(problem)});
      program_errors = true;
      continue;
    }
    session.set_library(name, fs::absolute(folder).lexically_normal().string());
  }

  TemporaryWork temp_work;
  std::string work = opts.work_dir;
  if (work.empty()) {
    if (!temp_work.create(&work, &problem)) {
      host.host_message("nowork", {text_arg(work), text_arg(problem)});
      return 2;
    }
  } else {
    fs::create_directories(work, ec);
    problem = folder_problem(work);
    if (!problem.empty()) {
      host.host_message("nowork", {text_arg(work), text_arg(ec ? ec.message() : problem)});
      return 2;
    }
  }
  session.set_library("WORK", fs::absolute(work).lexically_normal().string());

  problem = readable_file_problem(opts.program);
  std::ifstream in(opts.program, std::ios::binary);
  if (problem.empty() && !in) problem = std::strerror(errno);
  if (!problem.empty()) {
    host.host_message("noprogram", {text_arg(opts.program), text_arg(problem)});
    return 2;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string source = buffer.str();
  if (source.rfind("\xEF\xBB\xBF", 0) == 0) source.erase(0, 3);  // the UTF-8 byte-order mark some editors write
  const fs::path program_dir = fs::absolute(opts.program).parent_path();

  LoadResult loaded = load_module(host, opts.module_path.empty() ? default_module_path() : opts.module_path);
  if (!loaded.ok) {
    host.host_message("nomodule", {text_arg(loaded.error)});
    return 2;
  }

  std::string split_error;
  int split_line = 0;
  const auto statements = split_statements(source, &split_error, &split_line);
  if (!split_error.empty()) {
    host.host_message("programsyntax", {number_arg(split_line), text_arg(split_error)}, split_line);
    program_errors = true;
  }

  std::vector<StepReport> reports;
  ProgramOutput delivered(opts.out_dir, opts.program, std::cout);
  bool output_failed = !delivered.open();
  int index = 0;
  for (const ProgramItem &item : read_program(source, statements)) {
    if (item.kind == ProgramItem::global) {
      if (!apply_global_statement(host, item.statement, program_dir)) program_errors = true;
      continue;
    }
    if (item.proc != "QUARNEL") {
      host.host_message("unknownproc", {number_arg(item.step_line), text_arg(item.proc)}, item.step_line);
      program_errors = true;
      continue;
    }
    Step step(++index, item.proc, item.step_text, item.step_line);
    step.set_first_column(item.step_column);
    graphics::StepGraphs graphs(step, session.graphics(), opts.out_dir, session.threads() ? session.cpucount() : 1);
    host.run_step(step, loaded.module.entry);
    const graphics::DrawnGraphs drawn = graphs.finish();
    for (const std::string &name : drawn.unwritten) {
      host.host_message("nographfile", {text_arg(name), text_arg((fs::path(opts.out_dir) / "graphs").string())});
    }
    for (const auto &[file, why] : drawn.unwritten_data) {
      host.host_message("nographdata", {text_arg((fs::path(opts.out_dir) / file).string()), text_arg(why)});
    }
    reports.push_back(report_step(step));
    if (reports.back().failure) {
      host.host_message("stepfailed", {text_arg(item.proc), number_arg(index), number_arg(*reports.back().failure)});
    }
    delivered.step_done(reports.back());
  }
  // Written once, at the end, so a long program does not rewrite them after every step.
  const std::string record_path = (fs::path(opts.out_dir) / "output.json").string();
  if (!write_program_record(record_path, opts.program, reports, &problem)) {
    host.host_message("nowrite", {text_arg(record_path), text_arg(problem)});
    output_failed = true;
  }
  if (!delivered.finish(reports) || output_failed) {
    if (!delivered.file().empty()) host.host_message("nowrite", {text_arg(delivered.file()), text_arg(delivered.why())});
    output_failed = true;
  }
  problem = log.file_problem();
  if (!problem.empty()) {
    host.host_message("nowrite", {text_arg(log_path), text_arg(problem)});
    output_failed = true;
  }
  unload_module(loaded.module);
  return output_failed ? 2 : program_exit_status(reports, program_errors);
}

}  // namespace

int run_program(const RunOptions &opts) {
  Host host;
  try {
    return run(host, opts);
  } catch (const std::exception &e) {
    host.host_message("internal", {text_arg(e.what())});
  } catch (...) {
    host.host_message("internal", {text_arg("an exception of unknown kind")});
  }
  return 2;
}

}  // namespace zuv
