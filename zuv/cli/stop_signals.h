// SIGINT and SIGTERM for the whole process: the first asks the run to stop at its next safe
// point (zuv/runtime/interrupts.h); a second ends the process at once, by that signal, after
// removing the run's temporary files and its WORK folder under TMPDIR and taking the progress
// line away. Also makes a write past the file-size limit fail with EFBIG instead of ending the
// process with SIGXFSZ.
#pragma once

namespace zuv {

// Call once, before any thread starts: every thread started later leaves the two signals to
// the watcher's own thread.
void watch_stop_signals();

}  // namespace zuv
