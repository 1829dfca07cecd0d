// The log: notes, warnings and errors of every step, and the lines the module writes itself.
// Everything goes to standard error and, once a file is opened, to log.txt as well. Standard
// error may also hold a status line (the progress line) that is in neither: it is drawn in
// place under the log's lock, taken away before a log line and drawn again after it, so that a
// terminal shows every log line whole.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "zuv/runtime/catalog.h"
#include "zuv/runtime/output_file.h"

namespace zuv {

class Log {
 public:
  Log() = default;
  ~Log();
  Log(const Log &) = delete;
  Log &operator=(const Log &) = delete;

  // Starts the log file: a new file put in place of any old one; false, with the reason in
  // *why, when it cannot be made.
  bool open_file(const std::string &path, std::string *why);
  // Why the log file stopped taking lines (a full disk); empty while all is well.
  std::string file_problem();
  void set_echo(bool on) { echo_ = on; }  // copy to standard error (on by default)

  // A message with its severity word ("ERROR: ..."); continuation lines are indented.
  void message(Severity severity, const std::string &text);
  // A plain line of the host's own.
  void line(const std::string &text);

  // The module's own log output: text accumulates until a line end ('\n' in the text, or
  // end_line()).
  void append(const std::string &text);
  void end_line();
  void end_line_if_pending();

  // Draws the status line in place of the last one, cut to the terminal's width; empty takes it
  // away. Standard error alone, and only while it is echoed.
  void show_status(const std::string &text);
  // A line for the person or test at the terminal alone (the test pause points): standard
  // error, echoed or not, never log.txt.
  void terminal_line(const std::string &text);

  // Everything written so far, for tests.
  const std::string &transcript() const { return transcript_; }
  void clear_transcript() { transcript_.clear(); }

 private:
  void write_locked(const std::string &text);         // text ends with '\n'
  void write_stderr_locked(const std::string &text);  // around the status line, if one is drawn

  std::mutex mutex_;
  std::unique_ptr<OutputFile> file_;
  bool echo_ = true;
  std::string pending_;
  std::string status_;  // the status line on standard error, as drawn
  std::string transcript_;
};

// Takes a status line that is drawn away, for a thread that ends the process at once (a second
// signal), and lets none be drawn again: without the log itself, which may be going, and
// without waiting long for a writer, which a stopped terminal may hold.
void erase_status_line_at_exit();

}  // namespace zuv
