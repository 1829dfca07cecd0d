#include "zuv/output/step_report.h"

#include <nlohmann/json.hpp>

#include "zuv/output/cells.h"
#include "zuv/output/output_tree.h"

namespace zuv {

StepReport report_step(Step &step) {
  StepReport r;
  r.index = step.index();
  r.proc = step.proc();
  if (step.failed()) {
    r.failure = step.failure();
  } else {
    r.status = step.status();
  }
  r.messages = step.messages();
  r.tree = output_tree_of(step);
  return r;
}

std::optional<Severity> worst_severity(const StepReport &step) {
  bool error = step.failure || (step.status && *step.status == 112), warning = step.status && *step.status == 4;
  for (const MessageRecord &m : step.messages) {
    error = error || m.severity == Severity::error;
    warning = warning || m.severity == Severity::warning;
  }
  if (error) return Severity::error;
  if (warning) return Severity::warning;
  return std::nullopt;
}

nlohmann::json message_json(const MessageRecord &m) {
  nlohmann::json j;
  if (m.catalog) {
    j["catalog"] = *m.catalog;
    j["number"] = m.number;
  } else {
    j["catalog"] = "host";
    j["number"] = m.host_name;
  }
  j["severity"] = severity_name(m.severity);
  j["text"] = valid_utf8(m.text);
  nlohmann::json args = nlohmann::json::array();
  for (const MessageArg &a : m.args) {
    if (a.is_number) {
      args.push_back(a.number);
    } else {
      args.push_back(valid_utf8(a.text));
    }
  }
  j["args"] = args;
  j["line"] = m.line ? nlohmann::json(*m.line) : nlohmann::json(nullptr);
  return j;
}

nlohmann::json program_record(const std::string &program, const std::vector<StepReport> &steps) {
  nlohmann::json j;
  j["program"] = valid_utf8(program);
  j["steps"] = nlohmann::json::array();
  for (const StepReport &s : steps) {
    nlohmann::json step;
    step["index"] = s.index;
    step["proc"] = s.proc;
    step["status"] = s.status ? nlohmann::json(*s.status) : nlohmann::json(nullptr);
    step["failure"] = s.failure ? nlohmann::json(*s.failure) : nlohmann::json(nullptr);
    const std::optional<Severity> worst = worst_severity(s);
    step["severity"] = worst ? nlohmann::json(severity_name(*worst)) : nlohmann::json(nullptr);
    nlohmann::json messages = nlohmann::json::array();
    for (const MessageRecord &m : s.messages) messages.push_back(message_json(m));
    step["messages"] = messages;
    step["output"] = tree_json(*s.tree);
    j["steps"].push_back(step);
  }
  return j;
}

}  // namespace zuv
