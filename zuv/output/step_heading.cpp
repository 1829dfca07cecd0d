/*
 * Joins a step's number, procedure and input into one line. BY variables appear only after an
 * input: a and b on X end it with " on X by a b".
 */
#include "zuv/output/step_heading.h"

#include "zuv/output/cells.h"

namespace zuv {

std::string step_heading(int index, const std::string &proc, const OutputTree *tree) {
  std::string text = "Step " + std::to_string(index) + ": ";
  text += tree != nullptr && !tree->proc_label.empty() ? tree->proc_label : proc;
  if (tree != nullptr && !tree->input.empty()) {
    text += " on " + tree->input;
    for (size_t k = 0; k < tree->by_variables.size(); ++k) text += (k == 0 ? " by " : " ") + tree->by_variables[k];
  }
  return valid_utf8(text);
}

}  // namespace zuv
