#include "zuv/runtime/log.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "zuv/runtime/interrupts.h"

namespace zuv {
namespace {

// Back to the start of the line, and everything from there to its end erased.
constexpr char kEraseLine[] = "\r\033[K";

// Standard error's status line for the whole process: whether one is drawn, and whether the
// process is ending, after which none is drawn again. A log takes g_terminal inside its own
// lock; a thread that ends the process takes it alone, as the log itself may be going.
std::mutex g_terminal;
bool g_status_drawn = false;
std::atomic<bool> g_closing{false};

// What fits on one line of the terminal without wrapping (a wrapped line could not be drawn
// over in place); the whole text where the width is unknown.
std::string fitted(const std::string &text) {
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return text;
  const size_t room = size.ws_col - 1u;
  return text.size() <= room ? text : text.substr(0, room);
}

// Set, under g_terminal, once standard error was found closed (a pipe whose reader has gone):
// nothing more goes to it, log.txt still gets every line, and the run stops.
bool g_stderr_closed = false;

void put(const std::string &text) {
  if (g_stderr_closed || std::fwrite(text.data(), 1, text.size(), stderr) == text.size()) return;
  if (errno == EPIPE) {
    g_stderr_closed = true;
    request_stop_for_closed(ClosedStream::error);
  }
  std::clearerr(stderr);
}

}  // namespace

Log::~Log() {
  if (!pending_.empty()) end_line();
}

bool Log::open_file(const std::string &path, std::string *why) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto file = std::make_unique<OutputFile>();
  if (!file->create(path) || !file->put_in_place()) {
    if (why != nullptr) *why = file->why();
    return false;
  }
  file_ = std::move(file);
  return true;
}

std::string Log::file_problem() {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_ != nullptr ? file_->why() : std::string();
}

void Log::write_locked(const std::string &text) {
  transcript_ += text;
  if (echo_) write_stderr_locked(text);
  if (file_ != nullptr) file_->write(text);
}

void Log::write_stderr_locked(const std::string &text) {
  std::lock_guard<std::mutex> terminal(g_terminal);
  if (g_closing.load()) status_.clear();  // erased already, and not to be drawn again
  if (!status_.empty()) put(kEraseLine);
  put(text);
  if (!status_.empty()) put("\r" + status_ + "\033[K");
  std::fflush(stderr);
}

void Log::show_status(const std::string &text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!echo_) return;
  std::lock_guard<std::mutex> terminal(g_terminal);
  if (g_closing.load()) return;
  const std::string line = fitted(text);
  if (line.empty()) {
    if (status_.empty()) return;
    put(kEraseLine);
  } else {
    put("\r" + line + "\033[K");
  }
  status_ = line;
  std::fflush(stderr);
  g_status_drawn = !status_.empty();
}

void Log::terminal_line(const std::string &text) {
  std::lock_guard<std::mutex> lock(mutex_);
  write_stderr_locked(text + "\n");
}

void Log::message(Severity severity, const std::string &text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pending_.empty()) {
    write_locked(pending_ + "\n");
    pending_.clear();
  }
  std::string out;
  if (severity != Severity::text) {
    out = std::string(severity_name(severity)) + ": ";
  }
  const std::string indent(out.size(), ' ');
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t nl = text.find('\n', start);
    std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!first) out += indent;
    out += piece;
    out += '\n';
    first = false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  write_locked(out);
}

void Log::line(const std::string &text) { message(Severity::text, text); }

void Log::append(const std::string &text) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      pending_.append(text, start, std::string::npos);
      break;
    }
    pending_.append(text, start, nl - start);
    write_locked(pending_ + "\n");
    pending_.clear();
    start = nl + 1;
  }
}

void Log::end_line_if_pending() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.empty()) return;
  write_locked(pending_ + "\n");
  pending_.clear();
}

void Log::end_line() {
  std::lock_guard<std::mutex> lock(mutex_);
  write_locked(pending_ + "\n");
  pending_.clear();
}

void erase_status_line_at_exit() {
  g_closing.store(true);
  // A writer stuck on a stopped terminal may hold the lock: the line is then erased without it.
  std::unique_lock<std::mutex> terminal(g_terminal, std::defer_lock);
  for (int tries = 0; tries < 200 && !terminal.try_lock(); ++tries) ::usleep(1000);
  if (!terminal.owns_lock() || g_status_drawn) (void)!::write(STDERR_FILENO, kEraseLine, sizeof kEraseLine - 1);
  if (terminal.owns_lock()) g_status_drawn = false;
}

}  // namespace zuv
