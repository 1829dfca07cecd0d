#include "tests/support/test_host.h"

#include <gtest/gtest.h>

#include "frame/procedure.h"
#include "host/image.h"

extern "C" qvimageinfo *mcn_main(qvhost *host, void *module_handle);
extern "C" int32_t qvvercn1(void *buffer);

namespace zuv::test {

TestHost::TestHost() : host_(std::make_unique<Host>()) {
  host_->log().set_echo(false);
  LoadResult r = attach_module(*host_, mcn_main, qvvercn1, this);
  if (!r.ok) ADD_FAILURE() << "module refused: " << r.error;
  module_ = r.module;
}

TestHost::~TestHost() {
  last_.reset();
  host_.reset();
}

Step &TestHost::run(const std::function<void()> &body, std::string text) {
  last_.reset();
  last_ = std::make_unique<Step>(++steps_, "QUARNEL", std::move(text), 1);
  host_->run_step(*last_, body);
  // A message the catalogue lacks would reach a user as a bare number.
  for (const MessageRecord &m : last_->messages()) {
    if (m.host_name == "missingmsg") ADD_FAILURE() << "message text missing: " << m.text;
  }
  return *last_;
}

std::string TestHost::messages() const {
  std::string out;
  if (!last_) return out;
  for (const MessageRecord &m : last_->messages()) {
    out += std::string(severity_name(m.severity)) + ": " + m.text + "\n";
  }
  return out;
}

std::string source_path(const std::string &relative) { return std::string(QUARNEL_SOURCE_DIR) + "/" + relative; }

std::string build_path(const std::string &relative) { return std::string(QUARNEL_BUILD_DIR) + "/" + relative; }

}  // namespace zuv::test
