/*
 * Starts zuv with fork and exec, keeping the write end of its standard input and the read end of
 * its standard error. Both wait_for and wait pull that error text through read_some into one
 * buffer. A status of -1 marks a child not yet reaped, which the destructor kills.
 */
#include "tests/support/zuv_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <utility>

namespace zuv::test {

namespace {

// A pseudo-terminal as a pipe's two ends: [0] the side the test reads, [1] the run's side.
bool open_terminal(int ends[2]) {
  // Raw mode turns off output processing, which could otherwise turn a newline into a carriage
  // return and newline.
  termios raw{};
  cfmakeraw(&raw);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 200;
  if (::openpty(&ends[0], &ends[1], nullptr, &raw, &size) != 0) return false;
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return true;
}

}  // namespace

ZuvChild::ZuvChild(const std::vector<std::string> &args, const std::vector<std::string> &env, long file_size_limit,
                   long address_space_limit, bool stderr_terminal, Closed closed) {
  // Close-on-exec matters: if the run kept its own copy of in[1], closing the test's end would not
  // bring end of file on standard input. The copies made by dup2 lose the flag and survive the
  // exec.
  int in[2], err[2], gone[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (stderr_terminal ? !open_terminal(err) : ::pipe2(err, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  if (closed != Closed::none) {
    if (::pipe2(gone, O_CLOEXEC) != 0) return;
    ::close(gone[0]);  // no reader: every write to the other end fails
  }
  std::vector<std::string> words = {QUARNEL_ZUV_PATH};
  words.insert(words.end(), args.begin(), args.end());
  pid_ = ::fork();
  if (pid_ == 0) {
    for (const std::string &e : env) ::putenv(const_cast<char *>(e.c_str()));
    ::dup2(in[0], 0);
    ::dup2(closed == Closed::error ? gone[1] : err[1], 2);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(closed == Closed::output ? gone[1] : null, 1);
    // The test's own blocked signals and ignored ones are not the run's.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across exec, so they are reset before it.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
    for (const auto &[resource, bytes] :
         {std::pair{RLIMIT_FSIZE, file_size_limit}, std::pair{RLIMIT_AS, address_space_limit}}) {
      if (bytes <= 0) continue;
      const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
      ::setrlimit(resource, &limit);
    }
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(err[1]);
  if (closed != Closed::none) ::close(gone[1]);
  in_ = in[1];
  err_ = err[0];
}

ZuvChild::~ZuvChild() {
  // Once wait() has reaped the child, its pid may belong to another process and must not be
  // signalled.
  if (pid_ > 0 && status_ == -1) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0) ::close(in_);
  if (err_ >= 0) ::close(err_);
}

bool ZuvChild::read_some() {
  if (err_ < 0) return false;
  pollfd p{err_, POLLIN, 0};
  // The one-second timeout returns true so that wait_for can check its deadline even when the run
  // is silent.
  if (::poll(&p, 1, 1000) <= 0) return true;  // nothing yet: the caller's clock decides
  char buf[4096];
  const ssize_t n = ::read(err_, buf, sizeof buf);
  // A Linux pseudo-terminal reports the closing of its other side as a read error, so errors count
  // as the end too.
  if (n <= 0) {
    ::close(err_);
    err_ = -1;
    return false;
  }
  stderr_.append(buf, static_cast<size_t>(n));
  return true;
}

bool ZuvChild::wait_for(const std::string &text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // The search restarts at seen_ over the whole buffer, so a text split between two reads is
    // still found. Moving seen_ past a match makes a second wait for the same text need a new
    // occurrence.
    const size_t at = stderr_.find(text, seen_);
    if (at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline || !read_some()) return false;
  }
}

void ZuvChild::resume() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

void ZuvChild::signal(int sig) {
  if (pid_ > 0) ::kill(pid_, sig);
}

int ZuvChild::wait() {
  if (pid_ <= 0) return -1;
  // Draining comes first, since a run blocked on a full pipe would not exit.
  while (read_some()) {
  }
  // A repeated call returns the stored status instead of waiting again.
  if (status_ == -1) {
    rusage usage{};
    ::wait4(pid_, &status_, 0, &usage);
    peak_kb_ = usage.ru_maxrss;
  }
  return status_;
}

}  // namespace zuv::test
