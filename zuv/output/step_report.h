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

// The record of a whole program run.
nlohmann::json program_record(const std::string &program, const std::vector<StepReport> &steps);
nlohmann::json message_json(const MessageRecord &message);

}  // namespace zuv
