// report.html: every step's output in one self-contained page.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zuv/output/output_tree.h"

namespace zuv {

// Reads a drawn graph file by its path relative to the output folder; empty when it cannot.
using GraphFileReader = std::function<std::optional<std::string>(const std::string &relative)>;

// The report of a program's steps, in order. SVG files of graphs are embedded in the page.
std::string render_html_report(const std::string &program,
                               const std::vector<const OutputTree *> &steps,
                               const GraphFileReader &read_file = {});

}  // namespace zuv
