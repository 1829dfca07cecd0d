// A host for tests: the module's objects are linked into the test program, attached to a
// real host, and module code runs inside a real step. Only the names of the host's classes
// are declared here, so that a test of a module routine does not compile the whole host: a
// test that reads the step, the session, the log or the host includes their headers
// (zuv/runtime/step.h, session.h, log.h, host.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zuv {
class Host;
class Log;
class Session;
class Step;
}  // namespace zuv

namespace zuv::test {

class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost &) = delete;
  TestHost &operator=(const TestHost &) = delete;

  Host &host();
  Log &log();
  Session &session();

  // Runs body inside a fresh step; the step's outcome and messages stay readable in
  // last_step() until the next run.
  Step &run(const std::function<void()> &body, std::string text = std::string());
  Step &last_step() { return *last_; }

  // The messages of the last step, one "SEVERITY: text" per line.
  std::string messages() const;

 private:
  struct Attached;  // the host and the module attached to it
  std::unique_ptr<Attached> attached_;
  std::unique_ptr<Step> last_;
  int steps_ = 0;
};

std::string source_path(const std::string &relative);  // path under the source tree
std::string build_path(const std::string &relative);   // path under the build tree

}  // namespace zuv::test
