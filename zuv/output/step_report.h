// What a finished step leaves for output.json: its outcome, its messages and its output tree.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zuv/output/output_tree.h"
#include "zuv/runtime/step.h"

namespace zuv {

struct StepReport {
  int index = 0;
  std::string proc;
  std::optional<int32_t> status;  // the completion status; empty when the step failed
  std::optional<int32_t> failure;
  std::vector<MessageRecord> messages;
  std::shared_ptr<const OutputTree> tree;  // what output.json, the listing and the report show
};

// Takes the outcome and messages of a finished step, and its output tree.
StepReport report_step(Step &step);

// The worst a step met: an error when it failed, ended with status 112 or wrote an ERROR (a
// procedure may end a BY group with an error and keep its status); a warning when it ended with
// status 4 or wrote a WARNING; none otherwise.
std::optional<Severity> worst_severity(const StepReport &step);

// The record of a whole program run.
nlohmann::json program_record(const std::string &program, const std::vector<StepReport> &steps);
// Writes that record to path (made new and renamed into place): compact, as
// program_record(...).dump() gives it, and written node by node; false with the reason in *why.
bool write_program_record(const std::string &path, const std::string &program, const std::vector<StepReport> &steps,
                          std::string *why);
nlohmann::json message_json(const MessageRecord &message);

}  // namespace zuv
