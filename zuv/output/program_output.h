// What a program run leaves in the output folder besides the log and output.json: the listing
// (on the standard output and in listing.txt) and report.html.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "zuv/output/step_report.h"

namespace zuv {

class ProgramOutput {
 public:
  // Starts listing.txt afresh; the listing also goes to `echo` (the standard output).
  ProgramOutput(std::string out_dir, std::string program, std::ostream &echo);

  // After each step: its listing is appended, and report.html is rewritten with every step.
  void step_done(const std::vector<StepReport> &steps);
  // At the end of the run: report.html, even when no step ran.
  void finish(const std::vector<StepReport> &steps);

 private:
  void write_report(const std::vector<StepReport> &steps);

  std::string out_dir_;
  std::string program_;
  std::ostream &echo_;
  std::ofstream listing_;
};

}  // namespace zuv
