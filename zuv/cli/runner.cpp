#include "zuv/cli/runner.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "zuv/cli/globals.h"
#include "zuv/cli/program.h"
#include "zuv/graphics/graph_files.h"
#include "zuv/output/program_output.h"
#include "zuv/output/step_report.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/loader.h"

namespace fs = std::filesystem;

namespace zuv {
namespace {


std::string default_module_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "libzuvquarn.so";
  return (exe.parent_path() / "libzuvquarn.so").string();
}

// Removes a temporary WORK folder when the run ends.
struct TempFolder {
  std::string path;
  ~TempFolder() {
    if (!path.empty()) {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  }
};

int exit_status(const std::vector<StepReport> &steps, bool program_errors) {
  int worst = program_errors ? 2 : 0;
  for (const StepReport &s : steps) {
    if (s.failure || (s.status && *s.status == 112)) worst = 2;
    else if (s.status && *s.status == 4 && worst < 1) worst = 1;
  }
  return worst;
}

}  // namespace

int run_program(const RunOptions &opts) {
  Host host;
  Log &log = host.log();
  std::error_code ec;
  fs::create_directories(opts.out_dir, ec);
  if (ec || !fs::is_directory(opts.out_dir)) {
    host.host_message("noout", {text_arg(opts.out_dir)});
    return 2;
  }
  log.open_file((fs::path(opts.out_dir) / "log.txt").string());

  Session &session = host.session();
  bool program_errors = false;
  for (const auto &[name, value] : opts.options) {
    std::string why;
    if (!session.set_option(name, value, &why)) {
      host.host_message("badoption", {number_arg(0), text_arg(why)});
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
    session.set_library(name, fs::absolute(folder).lexically_normal().string());
  }

  TempFolder temp_work;
  std::string work = opts.work_dir;
  if (work.empty()) {
    char pattern[] = "/tmp/zuv-work-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      host.host_message("nowork", {text_arg(pattern)});
      return 2;
    }
    work = pattern;
    temp_work.path = work;
  } else {
    fs::create_directories(work, ec);
    if (ec || !fs::is_directory(work)) {
      host.host_message("nowork", {text_arg(work)});
      return 2;
    }
  }
  session.set_library("WORK", fs::absolute(work).lexically_normal().string());

  std::ifstream in(opts.program, std::ios::binary);
  if (!in) {
    host.host_message("noprogram", {text_arg(opts.program)});
    return 2;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string source = buffer.str();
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
    host.host_message("programsyntax", {number_arg(split_line), text_arg(split_error)});
    program_errors = true;
  }

  std::vector<StepReport> reports;
  const std::string record_path = (fs::path(opts.out_dir) / "output.json").string();
  ProgramOutput delivered(opts.out_dir, opts.program, std::cout);
  auto write_record = [&] {
    write_file_atomically(record_path, program_record(opts.program, reports).dump(2) + "\n");
  };
  int index = 0;
  for (const ProgramItem &item : read_program(source, statements)) {
    if (item.kind == ProgramItem::global) {
      if (!apply_global_statement(host, item.statement, program_dir)) program_errors = true;
      continue;
    }
    if (item.proc != "QUARNEL") {
      host.host_message("unknownproc", {number_arg(item.step_line), text_arg(item.proc)});
      program_errors = true;
      continue;
    }
    Step step(++index, item.proc, item.step_text, item.step_line);
    step.set_first_column(item.step_column);
    host.run_step(step, loaded.module.entry);
    graphics::draw_step_graphs(step, session.graphics(), opts.out_dir);
    reports.push_back(report_step(step));
    if (reports.back().failure) {
      host.host_message("stepfailed", {text_arg(item.proc), number_arg(index), number_arg(*reports.back().failure)});
    }
    write_record();
    delivered.step_done(reports);
  }
  write_record();
  delivered.finish(reports);
  unload_module(loaded.module);
  return exit_status(reports, program_errors);
}

}  // namespace zuv
