#include "zuv/output/program_output.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "zuv/output/html_report.h"
#include "zuv/output/listing.h"
#include "zuv/output/step_heading.h"
#include "zuv/runtime/interrupts.h"
#include "zuv/runtime/whole_file.h"

namespace fs = std::filesystem;

namespace zuv {

ProgramOutput::ProgramOutput(std::string out_dir, std::string program, std::ostream &echo)
    : out_dir_(std::move(out_dir)), program_(std::move(program)), echo_(echo) {}

bool ProgramOutput::fail(const std::string &file, const std::string &why) {
  if (failed_file_.empty()) {
    failed_file_ = file;
    why_ = why;
  }
  for (const auto &failure : failures_) {
    if (failure.first == file) return false;
  }
  failures_.emplace_back(file, why);
  return false;
}

bool ProgramOutput::open() {
  const std::string path = (fs::path(out_dir_) / "listing.txt").string();
  if (!listing_.create(path) || !listing_.put_in_place()) return fail(path, listing_.why());
  return true;
}

void ProgramOutput::step_done(const StepReport &step) {
  if (!step.tree) return;
  const std::string text = render_listing(*step.tree, step_heading(step.index, step.proc, step.tree.get()));
  if (echoing_) {
    errno = 0;
    echo_ << text << std::flush;
    // A standard output that cannot be written takes no more; one whose reader has gone (the
    // end of a pipe into head) stops the run, whose listing is still whole in listing.txt.
    if (!echo_) {
      if (errno == EPIPE) request_stop_for_closed(ClosedStream::output);
      echoing_ = false;
    }
  }
  if (!listing_.write(text)) fail(listing_.path(), listing_.why());
}

bool ProgramOutput::finish(const std::vector<StepReport> &steps) {
  if (!listing_.close()) fail(listing_.path(), listing_.why());
  std::vector<ReportedStep> reported;
  for (const StepReport &s : steps) reported.push_back({s.tree.get(), &s.messages, s.index, s.proc});
  const fs::path base = fs::path(out_dir_);
  // Graph files are named by the host itself, inside the output folder.
  const GraphFileReader reader = [&base](const std::string &relative) -> std::optional<std::string> {
    std::ifstream in(base / relative, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    if (!read_whole(in, text)) return std::nullopt;
    return text;
  };
  const std::string path = (base / "report.html").string();
  std::string why;
  if (!write_file_atomically(path, render_html_report(program_, reported, reader), &why)) fail(path, why);
  return failed_file_.empty();
}

}  // namespace zuv
