#include "zuv/output/program_output.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "zuv/output/html_report.h"
#include "zuv/output/listing.h"

namespace fs = std::filesystem;

namespace zuv {

ProgramOutput::ProgramOutput(std::string out_dir, std::string program, std::ostream &echo)
    : out_dir_(std::move(out_dir)), program_(std::move(program)), echo_(echo) {
  listing_.open(fs::path(out_dir_) / "listing.txt", std::ios::binary | std::ios::trunc);
}

void ProgramOutput::step_done(const std::vector<StepReport> &steps) {
  if (steps.empty() || !steps.back().tree) return;
  const std::string text = render_listing(*steps.back().tree);
  echo_ << text << std::flush;
  listing_ << text << std::flush;
  write_report(steps);
}

void ProgramOutput::finish(const std::vector<StepReport> &steps) { write_report(steps); }

void ProgramOutput::write_report(const std::vector<StepReport> &steps) {
  std::vector<const OutputTree *> trees;
  for (const StepReport &s : steps) trees.push_back(s.tree.get());
  const fs::path base = fs::path(out_dir_);
  // Graph files are named by the host itself, inside the output folder.
  const GraphFileReader reader = [&base](const std::string &relative) -> std::optional<std::string> {
    std::ifstream in(base / relative, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  write_file_atomically((base / "report.html").string(), render_html_report(program_, trees, reader));
}

}  // namespace zuv
