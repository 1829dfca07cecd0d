#include "zuv/cli/runner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

#include "host/failure.h"
#include "zuv/cli/exit_status.h"
#include "zuv/cli/globals.h"
#include "zuv/cli/out_lock.h"
#include "zuv/cli/program.h"
#include "zuv/cli/results.h"
#include "zuv/cli/step_closing.h"
#include "zuv/cli/work_folder.h"
#include "zuv/data/names.h"
#include "zuv/graphics/graph_files.h"
#include "zuv/kernel/memory_reserve.h"
#include "zuv/output/program_output.h"
#include "zuv/output/step_report.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/loader.h"
#include "zuv/runtime/output_file.h"
#include "zuv/runtime/paths.h"
#include "zuv/runtime/whole_file.h"

namespace fs = std::filesystem;

namespace zuv {
namespace {

std::string default_module_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "libzuvquarn.so";
  return (exe.parent_path() / "libzuvquarn.so").string();
}

// An out-of-memory ERROR outside any step, however short memory is.
void report_out_of_memory(Host &host, const char *while_doing) {
  try {
    host.host_message("nomemrun", {text_arg(while_doing)});
  } catch (const std::bad_alloc &) {
    release_memory_reserve();
  }
}

// The record of a step whose graphs or record could not be made for want of memory: the
// messages it has, the out-of-memory message (unless the step has it) and failure 1016, and no
// output.
StepReport out_of_memory_report(Host &host, int index, const ProgramItem &item, const Step *step) {
  release_memory_reserve();
  StepReport r;
  r.index = index;
  r.proc = item.proc;
  r.failure = qvrc_nomem;
  try {
    r.tree = std::make_shared<const OutputTree>();
    if (step != nullptr) r.messages = step->messages();
    const bool said = std::any_of(r.messages.begin(), r.messages.end(), [](const MessageRecord &m) {
      return m.host_name == "nomem" || m.host_name == "dsnomem";
    });
    if (!said) r.messages.push_back(host.log_host_message("nomem", {number_arg(item.step_line)}, item.step_line));
  } catch (const std::bad_alloc &) {
    release_memory_reserve();
  }
  return r;
}

// The progress line of a step, from its start to its graphs' last drawing, whatever ends it.
class StepProgress {
 public:
  StepProgress(Progress &progress, int index, const std::string &proc) : progress_(progress) {
    progress_.begin_step(index, proc);
  }
  ~StepProgress() { end(); }
  StepProgress(const StepProgress &) = delete;
  StepProgress &operator=(const StepProgress &) = delete;
  void end() { progress_.end_step(); }

 private:
  Progress &progress_;
};

// Runs one step, draws its graphs and makes its record; memory that runs out on the way ends
// the step with 1016, whatever the step had reached.
StepReport run_one_step(Host &host, const RunOptions &opts, const ProgramItem &item, int index, qvprocentry entry,
                        ProgramOutput &delivered) {
  std::unique_ptr<Step> step;
  try {
    step = std::make_unique<Step>(index, item.proc, item.step_text, item.step_line);
    step->set_first_column(item.step_column);
    const Session &session = host.session();
    StepProgress progress(host.progress(), index, item.proc);
    graphics::StepGraphs graphs(*step, session.graphics(), opts.out_dir, session.threads() ? session.cpucount() : 1,
                                opts.all_graph_data);
    // The graphs are done before the step's end delivers its output data sets, so that a step
    // whose drawings run out of memory leaves the old data sets in place.
    graphics::DrawnGraphs drawn;
    host.run_step(*step, entry, [&] {
      pause_point("draw");
      try {
        drawn = graphs.finish();
      } catch (const std::bad_alloc &) {
        drawn.out_of_memory = true;  // its lists are incomplete: the step's record is made without its output
      }
      progress.end();  // before the listing comes on standard output
      if (drawn.out_of_memory) throw std::bad_alloc();
      stop_if_asked();  // a stop that came while they were drawn ends the step before its delivery
    });
    if (drawn.out_of_memory) return out_of_memory_report(host, index, item, step.get());
    // The drawings a stop left out are not failures to write.
    if (stop_signal() != 0) drawn = {};
    for (const std::string &name : drawn.unwritten) {
      host.host_message("nographfile", {text_arg(name), text_arg((fs::path(opts.out_dir) / "graphs").string())});
    }
    for (const std::string &name : drawn.given_up) host.host_message("graphrowsnomem", {text_arg(name)});
    for (const auto &[file, why] : drawn.unwritten_data) {
      host.host_message("nographdata", {text_arg((fs::path(opts.out_dir) / file).string()), text_arg(why)});
    }
    StepReport report = report_step(*step);
    delivered.step_done(report);
    return report;
  } catch (const std::bad_alloc &) {
    return out_of_memory_report(host, index, item, step.get());
  }
}

// Reads the program, loads the module and runs the statements in order, until the end or a
// request to stop. Returns 1 when the program had errors of its own, kNotRun when it cannot be
// run at all.
constexpr int kNotRun = -1;

int run_steps(Host &host, const RunOptions &opts, ProgramOutput &delivered, std::vector<StepReport> &reports,
              std::optional<LoadedModule> &loaded) {
  std::string problem = readable_file_problem(opts.program);
  std::ifstream in(opts.program, std::ios::binary);
  if (problem.empty() && !in) problem = std::strerror(errno);
  if (!problem.empty()) {
    host.host_message("noprogram", {text_arg(opts.program), text_arg(problem)});
    return kNotRun;
  }
  std::string source;
  if (!read_whole(in, source)) {
    host.host_message("noprogram", {text_arg(opts.program), text_arg("the file cannot be read to its end")});
    return kNotRun;
  }
  if (source.rfind("\xEF\xBB\xBF", 0) == 0) source.erase(0, 3);  // the UTF-8 byte-order mark some editors write
  const fs::path program_dir = fs::absolute(opts.program).parent_path();

  LoadResult load = load_module(host, opts.module_path.empty() ? default_module_path() : opts.module_path);
  if (!load.ok) {
    host.host_message("nomodule", {text_arg(load.error)});
    return kNotRun;
  }
  loaded = load.module;

  bool program_errors = false;
  std::string split_error;
  int split_line = 0;
  const auto statements = split_statements(source, &split_error, &split_line);
  if (!split_error.empty()) {
    host.host_message("programsyntax", {number_arg(split_line), text_arg(split_error)}, split_line);
    program_errors = true;
  }

  delivered.open();  // a listing that cannot be made is named with the results
  const std::vector<ProgramItem> items = read_program(source, statements);
  reports.reserve(items.size());  // a record always has its place, however short memory is
  int index = 0;
  for (const ProgramItem &item : items) {
    if (stop_signal() != 0) break;
    if (item.kind == ProgramItem::global) {
      if (!apply_global_statement(host, item.statement, program_dir)) program_errors = true;
      continue;
    }
    if (item.proc != "QUARNEL") {
      host.host_message("unknownproc", {number_arg(item.step_line), text_arg(item.proc)}, item.step_line);
      program_errors = true;
      continue;
    }
    hold_memory_reserve();
    reports.push_back(run_one_step(host, opts, item, ++index, loaded->entry, delivered));
    close_step_in_log(host, reports.back());
  }
  return program_errors ? 1 : 0;
}

// The whole run; run_program turns any exception left into an ERROR.
int run(Host &host, const RunOptions &opts) {
  Log &log = host.log();
  std::error_code ec;
  fs::create_directories(opts.out_dir, ec);
  std::string problem = folder_problem(opts.out_dir);
  if (!problem.empty()) {
    // An empty name is shown as one, and its problem is that no folder is named.
    const bool unnamed = opts.out_dir.empty();
    host.host_message("noout",
                      {text_arg(unnamed ? "''" : opts.out_dir), text_arg(ec && !unnamed ? ec.message() : problem)});
    return 2;
  }
  OutputFolderLock lock;
  bool busy = false;
  if (!lock.take(opts.out_dir, &busy, &problem)) {
    if (busy)
      host.host_message("outbusy", {text_arg(opts.out_dir)});
    else
      host.host_message("noout", {text_arg(opts.out_dir), text_arg(problem)});
    return 2;
  }
  const std::string log_path = (fs::path(opts.out_dir) / "log.txt").string();
  if (!log.open_file(log_path, &problem)) {
    host.host_message("nowrite", {text_arg(log_path), text_arg(problem)});
    return 2;
  }

  host.progress().enable(opts.progress.value_or(::isatty(STDERR_FILENO) == 1));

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
  // Only the option: a variable of the environment is no request of this run's.
  if (opts.debug) session.set_setting("DEBUG", *opts.debug);
  for (const auto &[name, folder] : opts.libraries) {
    problem = library_name_problem(name);
    if (!problem.empty()) {
      host.host_message("cmdlibname", {text_arg(name), text_arg(folder), text_arg(problem)});
      program_errors = true;
      continue;
    }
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

  std::vector<StepReport> reports;
  ProgramOutput delivered(opts.out_dir, opts.program, std::cout);
  std::optional<LoadedModule> loaded;
  struct Unload {
    std::optional<LoadedModule> &module;
    ~Unload() {
      if (module) unload_module(*module);
    }
  } unload{loaded};
  bool run_failed = false;
  try {
    const int ran = run_steps(host, opts, delivered, reports, loaded);
    if (ran == kNotRun) return 2;
    program_errors = program_errors || ran != 0;
  } catch (const std::bad_alloc &) {
    report_out_of_memory(host, "it read the program");
    run_failed = true;
  }
  hold_memory_reserve();
  report_stop();
  // Written once, at the end, so a long program does not rewrite them after every step.
  bool output_failed = !write_results(host, opts.out_dir, opts.program, delivered, reports);
  pause_point("results");
  // A stop that came while the results were written finds them whole; it still ends the run
  // as a stop. One that comes after this ends the process by its signal.
  const int stopped = close_stops();
  report_stop();
  problem = log.file_problem();
  if (!problem.empty()) {
    host.host_message("nowrite", {text_arg(log_path), text_arg(problem)});
    output_failed = true;
  }
  if (stopped != 0) return 128 + stopped;  // as a shell reports a run its signal ended
  if (run_failed || output_failed) return 2;
  return program_exit_status(reports, program_errors);
}

}  // namespace

int run_program(const RunOptions &opts) {
  hold_memory_reserve();
  std::optional<Host> host;
  try {
    host.emplace();
  } catch (const std::bad_alloc &) {
    // No host, so no catalogue and no log: the message as the catalogue would give it.
    release_memory_reserve();
    std::fputs("ERROR: The host has run out of memory while it set up the run; no further step is run.\n", stderr);
    return 2;
  }
  try {
    return run(*host, opts);
  } catch (const std::bad_alloc &) {
    report_out_of_memory(*host, "it set up the run");
  } catch (const std::exception &e) {
    host->host_message("internal", {text_arg(e.what())});
  } catch (...) {
    host->host_message("internal", {text_arg("an exception of unknown kind")});
  }
  return 2;
}

}  // namespace zuv
