// What a program run leaves in the output folder besides the log and output.json: the listing
// (on the standard output and in listing.txt) and report.html.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "zuv/output/step_report.h"
#include "zuv/runtime/output_file.h"

namespace zuv {

class ProgramOutput {
 public:
  // The listing also goes to `echo` (the standard output).
  ProgramOutput(std::string out_dir, std::string program, std::ostream &echo);

  // Starts listing.txt afresh; false, with the reason in why(), when it cannot be made.
  bool open();
  // After each step: its listing is appended.
  void step_done(const StepReport &step);
  // At the end of the run: report.html with every step, even when no step ran. False when
  // listing.txt or report.html could not be written; file() and why() say which and why.
  bool finish(const std::vector<StepReport> &steps);

  const std::string &file() const { return failed_file_; }
  const std::string &why() const { return why_; }
  // Every file that could not be written, once each, with its first reason.
  const std::vector<std::pair<std::string, std::string>> &failures() const { return failures_; }

 private:
  bool fail(const std::string &file, const std::string &why);

  std::string out_dir_;
  std::string program_;
  std::ostream &echo_;
  bool echoing_ = true;
  OutputFile listing_;
  std::string failed_file_, why_;
  std::vector<std::pair<std::string, std::string>> failures_;
};

}  // namespace zuv
