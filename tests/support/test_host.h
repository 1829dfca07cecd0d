// A host for tests: the module's objects are linked into the test program, attached to a
// real host, and module code runs inside a real step.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "zuv/runtime/host.h"
#include "zuv/runtime/loader.h"

namespace zuv::test {

class TestHost {
 public:
  TestHost();
  ~TestHost();

  Host &host() { return *host_; }
  Log &log() { return host_->log(); }
  Session &session() { return host_->session(); }

  // Runs body inside a fresh step; the step's outcome and messages stay readable in
  // last_step() until the next run.
  Step &run(const std::function<void()> &body, std::string text = std::string());
  Step &last_step() { return *last_; }

  // The messages of the last step, one "SEVERITY: text" per line.
  std::string messages() const;

 private:
  std::unique_ptr<Host> host_;
  LoadedModule module_;
  std::unique_ptr<Step> last_;
  int steps_ = 0;
};

std::string source_path(const std::string &relative);  // path under the source tree
std::string build_path(const std::string &relative);   // path under the build tree

}  // namespace zuv::test
