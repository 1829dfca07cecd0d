#include "zuv/cli/results.h"

#include <filesystem>
#include <functional>
#include <new>

#include "zuv/kernel/memory_reserve.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

constexpr char kNoMemory[] = "the host ran out of memory while making it";

// Runs write, a second time when the first ran out of memory; false, with the reason, when
// the file was not written.
bool with_retry(const std::function<bool(std::string *)> &write, std::string *why) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      return write(why);
    } catch (const std::bad_alloc &) {
      release_memory_reserve();
      *why = kNoMemory;
    }
  }
  return false;
}

// Writes the ERROR, however short memory is.
void report_unwritten(Host &host, const std::string &file, const std::string &why) {
  try {
    host.host_message("nowrite", {text_arg(file), text_arg(why)});
  } catch (const std::bad_alloc &) {
    release_memory_reserve();
  }
}

}  // namespace

bool write_results(Host &host, const std::string &out_dir, const std::string &program, ProgramOutput &delivered,
                   const std::vector<StepReport> &reports) {
  bool ok = true;
  const std::string record_path = (std::filesystem::path(out_dir) / "output.json").string();
  std::string why;
  const bool recorded = with_retry(
      [&](std::string *reason) { return write_program_record(record_path, program, reports, reason); }, &why);
  if (!recorded) {
    report_unwritten(host, record_path, why);
    ok = false;
  }
  // The listing's and report.html's failures, each file once.
  std::string short_of_memory;
  const bool finished = with_retry([&](std::string *) { return delivered.finish(reports); }, &short_of_memory);
  for (const auto &[file, reason] : delivered.failures()) report_unwritten(host, file, reason);
  if (!finished && delivered.failures().empty()) {
    report_unwritten(host, (std::filesystem::path(out_dir) / "report.html").string(), short_of_memory);
  }
  return ok && finished;
}

}  // namespace zuv
