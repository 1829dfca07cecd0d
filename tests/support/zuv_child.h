// A run of the built zuv program that a test steers while it runs: its standard input is a pipe
// the test closes to let a paused run go on (the host's _testpause switch), its standard error
// (a pipe, or a pseudo-terminal) is read line by line, and the test can signal it and wait for
// its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zuv::test {

class ZuvChild {
 public:
  // A standard stream given as a pipe whose reading end is closed (a pipe into a reader that
  // has gone, as `zuv ... | head` once head ends).
  enum class Closed { none, output, error };

  // Starts zuv with the arguments; environment entries NAME=VALUE are added to the test's own.
  // A file-size limit and an address-space limit (bytes, 0 for none) are set for the run alone,
  // as `ulimit -f` and `ulimit -v` would. With stderr_terminal, standard error is a
  // pseudo-terminal of 200 columns in raw mode, so its bytes arrive as the run wrote them.
  // Standard output goes to /dev/null, unless it is the closed stream; a closed standard error
  // has nothing to read.
  ZuvChild(const std::vector<std::string> &args, const std::vector<std::string> &env = {}, long file_size_limit = 0,
           long address_space_limit = 0, bool stderr_terminal = false, Closed closed = Closed::none);
  ~ZuvChild();  // ends a run still going
  ZuvChild(const ZuvChild &) = delete;
  ZuvChild &operator=(const ZuvChild &) = delete;

  bool started() const { return pid_ > 0; }
  // Reads standard error until a line holds the text; false when the run ends first (or after
  // the limit, a minute unless the test knows its run needs longer, so a broken run cannot hang
  // the test).
  bool wait_for(const std::string &text, std::chrono::seconds limit = std::chrono::minutes(1));
  void resume();  // closes standard input
  void signal(int sig);
  // Waits for the end; the status as waitpid gives it. Standard error is read to its end.
  int wait();
  const std::string &stderr_text() const { return stderr_; }
  // The run's peak resident memory in KB, once wait() has returned.
  long peak_kb() const { return peak_kb_; }

 private:
  bool read_some();
  pid_t pid_ = -1;
  int in_ = -1, err_ = -1;
  std::string stderr_;
  size_t seen_ = 0;
  int status_ = -1;
  long peak_kb_ = 0;
};

}  // namespace zuv::test
