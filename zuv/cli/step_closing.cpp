#include "zuv/cli/step_closing.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "zuv/kernel/memory_reserve.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

// "note 1049/258", or "one of the notes 1049/257, 1049/258": the procedure's notes of the step,
// each once, that may have raised its status; the procedure raises it only with a message.
std::string raising_notes(const StepReport &step) {
  std::vector<std::string> notes;
  for (const MessageRecord &m : step.messages) {
    if (!m.catalog || m.severity != Severity::note) continue;
    std::string id = std::to_string(*m.catalog) + "/" + std::to_string(m.number);
    if (std::find(notes.begin(), notes.end(), id) == notes.end()) notes.push_back(std::move(id));
  }
  if (notes.empty()) return "no message of the procedure";
  if (notes.size() == 1) return "note " + notes[0];
  std::string text = "one of the notes " + notes[0];
  for (size_t i = 1; i < notes.size(); ++i) text += ", " + notes[i];
  return text;
}

bool wrote_warning(const StepReport &step) {
  return std::any_of(step.messages.begin(), step.messages.end(),
                     [](const MessageRecord &m) { return m.severity == Severity::warning; });
}

}  // namespace

void close_step_in_log(Host &host, const StepReport &step) {
  try {
    if (step.failure) {
      host.host_message("stepfailed", {text_arg(step.proc), number_arg(step.index), number_arg(*step.failure)});
    } else if (step.status == 4 && !wrote_warning(step)) {
      host.host_message("stepquietwarn", {text_arg(step.proc), number_arg(step.index), text_arg(raising_notes(step))});
    }
  } catch (const std::bad_alloc &) {
    release_memory_reserve();
  }
}

}  // namespace zuv
