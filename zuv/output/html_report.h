// report.html: every step's output in one self-contained page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zuv/output/output_tree.h"
#include "zuv/runtime/step.h"

namespace zuv {

// Reads a drawn graph file by its path relative to the output folder; empty when it cannot.
using GraphFileReader = std::function<std::optional<std::string>(const std::string &relative)>;

// What the report shows of one step: its output, and its notes, warnings and errors, which
// head its section; its number and procedure head it (step_heading.h).
struct ReportedStep {
  const OutputTree *tree = nullptr;
  const std::vector<MessageRecord> *messages = nullptr;
  int index = 0;
  std::string proc;
};

// The report of a program's steps, in order: first the contents, a link to each step's section
// and, for a step with warnings or errors, one to them; then each step's section, headed as in
// the listing. Each table sits in a box that scrolls across when the table is wider than the
// page. Each graph is embedded once, as the smaller of its drawings: its SVG, or its PNG where
// that is smaller.
std::string render_html_report(const std::string &program, const std::vector<ReportedStep> &steps,
                               const GraphFileReader &read_file = {});
// The same for steps without messages, numbered from 1.
std::string render_html_report(const std::string &program, const std::vector<const OutputTree *> &steps,
                               const GraphFileReader &read_file = {});

}  // namespace zuv
