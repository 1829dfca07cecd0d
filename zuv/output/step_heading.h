// The words that head a step's output in the listing, in report.html and in its contents: the
// step's number, its procedure (its output label, or its name when it set none) and the data
// set its BY groups came from, with the BY variables where it has groups, as in
// "Step 2: The QUARNEL Procedure on STUDY.LALONDE by married".
#pragma once

#include <string>

#include "zuv/output/output_tree.h"

namespace zuv {

std::string step_heading(int index, const std::string &proc, const OutputTree *tree);

}  // namespace zuv
