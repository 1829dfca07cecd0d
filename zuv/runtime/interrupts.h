// A run asked to stop by SIGINT, SIGTERM or SIGHUP, or because its standard output or error was
// closed (a pipe whose reader went away: SIGPIPE is ignored and the write fails with EPIPE).
// The request only asks (the runner's watcher takes the signals on a thread of its own); the
// run stops at its next safe point, where the procedure's thread can end the step as if a
// service had failed: a request for an observation, a read or a write of a work file, a block
// of the fit's work, and between steps.
#pragma once

#include <string>

namespace zuv {

// Asks the run to stop; the first reason asked for is the one kept. False once the run has
// closed its stops (close_stops): its results are written, and nothing is left to stop.
bool request_stop(int signal);
// Standard output or error could not be written because it is closed: the run stops as after
// SIGPIPE, without being ended by it.
enum class ClosedStream { output, error };
void request_stop_for_closed(ClosedStream stream);
// The signal that asked the run to stop (SIGPIPE for a closed stream); 0 while none has.
int stop_signal();
// Ends the time in which the run acts on a stop, once its results are written: returns the
// signal that asked it to stop (0 when none did). A request that comes later is refused.
int close_stops();
// The signal's name, as the log shows it ("SIGINT").
std::string signal_name(int signal);

// A safe point: when a stop was asked for and this is the procedure's thread in a step, writes
// the stop's message (once in a run) and ends the step.
void stop_if_asked();
// Writes the stop's message, unless it was written already (by a step that stopped): "The run
// was interrupted by SIGTERM", or which stream was closed.
void report_stop();
// Forgets a stop and its message, and opens the stops again: only for tests of a stop point
// inside one test program.
void clear_stop_for_tests();

// A test switch: when the macro variable _testpause names this point, writes
// "zuv: paused at POINT" to standard error the first time the run reaches it and waits there
// until standard input has a byte or is closed; a stop asked for meanwhile is announced with
// "zuv: stop requested". Lets a test act at a known point of a run (send a signal, start a
// second run) without timing it. Points: write (a step's first output observation), rename
// (between the two renames of a data set's files), open (between the opening of a data set's
// rows and of its description), lockwait (a library's lock is found held by another run), read
// (before the first window of a data set's rows is read), sort (a sort is asked for), graph (a
// graph's first row comes), draw (the step's body has ended and its drawings are awaited),
// drawing (inside the point layer of a drawing of many marks), flowsolve (the first solve of
// the flow-solver module), results (the run's results are written and it is about to end), and
// the start of each phase the module announces (fitting, matching, balance; host/progress.h).
void pause_point(const char *point);
// The two halves of it, for a point on another thread: whether the switch names the point (asked
// on the procedure's thread, as it reads the macro variables), and the pause itself.
bool pause_wanted(const char *point);
void pause_there(const char *point);

}  // namespace zuv
