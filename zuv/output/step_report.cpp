/*
 * Gathers what a finished step leaves behind into a StepReport and writes the reports of a run as
 * one JSON record. report_step takes the snapshot; worst_severity and message_json derive the
 * parts of the record from it. The record can be made in two ways: write_program_record streams it
 * to a file, and program_record builds it in memory. Both read each step's tree without a null
 * check, so the tree must be set, as report_step does.
 */
#include "zuv/output/step_report.h"

#include <nlohmann/json.hpp>

#include "zuv/data/json_file.h"
#include "zuv/output/cells.h"
#include "zuv/output/output_tree.h"
#include "zuv/runtime/output_file.h"

namespace zuv {

StepReport report_step(Step &step) {
  StepReport r;
  r.index = step.index();
  r.proc = step.proc();
  // A report carries either a failure or a status, not both; the other stays empty and is written
  // as null.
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
  // The presence of a failure counts, whatever its value. Status 112 is an error and 4 a warning,
  // while other statuses add nothing; a message can only raise the result, so status 4 with one
  // error message gives error.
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
  nlohmann::json j = nlohmann::json::object();  // see output_tree.cpp: no null made an object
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
  j["args"] = std::move(args);
  j["line"] = m.line ? nlohmann::json(*m.line) : nlohmann::json(nullptr);
  return j;
}

namespace {

nlohmann::json outcome_json(const std::optional<int32_t> &value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json severity_json(const StepReport &step) {
  const std::optional<Severity> worst = worst_severity(step);
  return worst ? nlohmann::json(severity_name(*worst)) : nlohmann::json(nullptr);
}

nlohmann::json messages_json(const std::vector<MessageRecord> &messages) {
  nlohmann::json list = nlohmann::json::array();
  for (const MessageRecord &m : messages) list.push_back(message_json(m));
  return list;
}

}  // namespace

bool write_program_record(const std::string &path, const std::string &program, const std::vector<StepReport> &steps,
                          std::string *why) {
  OutputFile file;
  std::string buffer;
  const auto put = [&](std::string_view text) {
    buffer += text;
    // Small pieces are collected and written once 1048576 bytes (1 MiB) are reached; what remains
    // at the end is written after the last put.
    if (buffer.size() >= (1u << 20)) {
      file.write(buffer);
      buffer.clear();
    }
  };
  if (!file.create(path)) {
    if (why != nullptr) *why = file.why();
    return false;
  }
  // The keys of each object in the order a dumped object has them: sorted.
  put("{\"program\":" + nlohmann::json(valid_utf8(program)).dump() + ",\"steps\":[");
  for (size_t i = 0; i < steps.size(); ++i) {
    const StepReport &s = steps[i];
    nlohmann::json messages = messages_json(s.messages);
    const JsonDismantler<nlohmann::json> gone{messages};  // see output_tree.cpp
    put(std::string(i > 0 ? "," : "") + "{\"failure\":" + outcome_json(s.failure).dump() +
        ",\"index\":" + std::to_string(s.index) + ",\"messages\":" + messages.dump() + ",\"output\":");
    dump_tree_json(*s.tree, put);
    put(",\"proc\":" + nlohmann::json(s.proc).dump() + ",\"severity\":" + severity_json(s).dump() +
        ",\"status\":" + outcome_json(s.status).dump() + "}");
  }
  put("]}\n");
  // The order matters: the file is put in place only after the last of the buffer has been
  // written, and a failed step skips those after it.
  const bool ok = file.write(buffer) && file.put_in_place() && file.close();
  if (!ok && why != nullptr) *why = file.why();
  return ok;
}

nlohmann::json program_record(const std::string &program, const std::vector<StepReport> &steps) {
  // As in output_tree.cpp: every object is one from the start and parts are moved into their
  // parent, so a failed allocation leaves no null made half an object; what was built is taken
  // apart before std::bad_alloc goes on to the caller.
  nlohmann::json list = nlohmann::json::array(), record = nlohmann::json::object();
  try {
    for (const StepReport &s : steps) {
      nlohmann::json step = nlohmann::json::object();
      // Covers a throw while the step is half built; after the move into the list there is nothing
      // left in it to take apart.
      const JsonDismantler<nlohmann::json> gone{step};
      step["index"] = s.index;
      step["proc"] = s.proc;
      step["status"] = outcome_json(s.status);
      step["failure"] = outcome_json(s.failure);
      step["severity"] = severity_json(s);
      step["messages"] = messages_json(s.messages);
      step["output"] = tree_json(*s.tree);
      list.push_back(std::move(step));
    }
    record["program"] = valid_utf8(program);
    record["steps"] = std::move(list);
  } catch (...) {
    // Depending on where the throw came, the finished steps are in list or already in record, so
    // both are taken apart.
    dismantle_json(list);
    dismantle_json(record);
    throw;
  }
  return record;
}

}  // namespace zuv
