// SIGINT, SIGTERM and SIGHUP for the whole process: the first asks the run to stop at its next
// safe point (zuv/runtime/interrupts.h), and so do more that come within a second of it (one
// request, as timeout(1) and a kill of a process group send it twice); one that comes later
// ends the process at once, by that signal, after removing the run's temporary files and its
// WORK folder under TMPDIR and taking the progress line away, and so does one that comes once
// the run has written its results. SIGPIPE is ignored, so that a closed standard output or error
// makes a write fail (EPIPE), which stops the run with its results written. Also makes a write
// past the file-size limit fail with EFBIG instead of ending the process with SIGXFSZ.
#pragma once

namespace zuv {

// Call once, before any thread starts: every thread started later leaves the signals to the
// watcher's own thread.
void watch_stop_signals();

}  // namespace zuv
