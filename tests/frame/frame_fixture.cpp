/*
 * Ties a test host to its two libraries and turns the message records of a finished step into one
 * blank-separated string, so that a test can compare all of a step's messages, in order, with a
 * single literal.
 */
#include "tests/frame/frame_fixture.h"
#include "zuv/runtime/catalog.h"
#include "zuv/runtime/session.h"

namespace frame_test {

FrameHost::FrameHost() {
  session().set_library("WORK", work);
  session().set_library("FRAME", zuv::test::source_path("tests/fixtures/frame"));
}

std::string message_list(const zuv::Step &step) {
  std::string out;
  for (const zuv::MessageRecord &m : step.messages()) {
    std::string item;
    if (m.catalog) {
      item =
          *m.catalog == 1049 ? std::to_string(m.number) : std::to_string(*m.catalog) + "/" + std::to_string(m.number);
    } else if (m.severity != zuv::Severity::note) {
      item = m.host_name;
    } else {
      // A note without a catalogue adds nothing, so the host's routine notes do not disturb a
      // comparison.
      continue;
    }
    out += (out.empty() ? "" : " ") + item;
  }
  return out;
}

}  // namespace frame_test
