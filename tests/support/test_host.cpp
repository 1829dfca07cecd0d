/*
 * Keeps one host with the module attached for the life of the fixture and runs each test body as a
 * numbered step on it. Only the latest step is kept, and messages() reads from it.
 */
#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include "frame/procedure.h"
#include "host/image.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/loader.h"

extern "C" qvimageinfo *mcn_main(qvhost *host, void *module_handle);
extern "C" int32_t qvvercn1(void *buffer);

namespace zuv::test {

struct TestHost::Attached {
  LoadedModule module;
  Host host;
};

TestHost::TestHost() : attached_(std::make_unique<Attached>()) {
  attached_->host.log().set_echo(false);
  LoadResult r = attach_module(attached_->host, mcn_main, qvvercn1, this);
  // ADD_FAILURE records the failure without returning, which is why it can be used in a
  // constructor.
  if (!r.ok) ADD_FAILURE() << "module refused: " << r.error;
  attached_->module = r.module;
}

TestHost::~TestHost() {
  // The step is destroyed before the host it ran on.
  last_.reset();
  attached_.reset();
}

Host &TestHost::host() { return attached_->host; }
Log &TestHost::log() { return attached_->host.log(); }
Session &TestHost::session() { return attached_->host.session(); }

Step &TestHost::run(const std::function<void()> &body, std::string text) {
  // The previous step goes here, so a reference returned by an earlier run() dangles from now on.
  last_.reset();
  last_ = std::make_unique<Step>(++steps_, "QUARNEL", std::move(text), 1);
  attached_->host.run_step(*last_, body);
  // A message the catalogue lacks would reach a user as a bare number.
  for (const MessageRecord &m : last_->messages()) {
    if (m.host_name == "missingmsg") ADD_FAILURE() << "message text missing: " << m.text;
  }
  return *last_;
}

std::string TestHost::messages() const {
  std::string out;
  // Before the first run there is no step, and the text is empty.
  if (!last_) return out;
  for (const MessageRecord &m : last_->messages()) {
    out += std::string(severity_name(m.severity)) + ": " + m.text + "\n";
  }
  return out;
}

std::string source_path(const std::string &relative) { return std::string(QUARNEL_SOURCE_DIR) + "/" + relative; }

std::string build_path(const std::string &relative) { return std::string(QUARNEL_BUILD_DIR) + "/" + relative; }

}  // namespace zuv::test
