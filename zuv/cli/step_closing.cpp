/*
 * Adds at most one message to the log for a finished step, judged from its report alone. A
 * recorded failure comes first; otherwise a status of 4 with no warning among the messages gets a
 * line quoting the notes behind it.
 */
#include "zuv/cli/step_closing.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "zuv/kernel/memory_reserve.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

// The procedure's notes of the step that raise its status (NOTE4 in their catalogue), each
// once, quoted as the log shows them: 'the note "..."', or 'one of the notes "...", "..."'.
std::string raising_notes(const Host &host, const StepReport &step) {
  std::vector<std::pair<int, int>> seen;
  std::string quoted;
  for (const MessageRecord &m : step.messages) {
    if (!m.catalog || m.severity != Severity::note) continue;
    const CatalogEntry *entry = host.catalog().find(*m.catalog, m.number);
    if (entry == nullptr || !entry->raises_status) continue;
    const std::pair<int, int> id{*m.catalog, m.number};
    // Catalogue and number identify a note, not its text: one written twice with different texts
    // is quoted once, with the first text.
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    quoted += (quoted.empty() ? "\"" : ", \"") + m.text + "\"";
  }
  if (seen.empty()) return "no message of the procedure";
  return (seen.size() == 1 ? "the note " : "one of the notes ") + quoted;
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
      host.host_message("stepquietwarn",
                        {text_arg(step.proc), number_arg(step.index), text_arg(raising_notes(host, step))});
    }
  } catch (const std::bad_alloc &) {
    // When memory runs out while the line is built, the line is given up and the exception ends
    // here, so the caller goes on.
    release_memory_reserve();
  }
}

}  // namespace zuv
