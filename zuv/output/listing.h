// The listing: a step's output as fixed-width text, for the standard output and listing.txt.
#pragma once

#include <string>

#include "zuv/output/output_tree.h"

namespace zuv {

inline constexpr int kLineSize = 100;

// The listing of one step: the step's heading (step_heading.h), BY-group headings where the
// group changes, and every table in order. Groups are not shown; graphs are only in the report.
std::string render_listing(const OutputTree &tree, const std::string &heading, int line_size = kLineSize);

}  // namespace zuv
