// A run asked to stop by SIGINT or SIGTERM. The signal only asks (the runner's watcher takes
// it on a thread of its own); the run stops at its next safe point, where the procedure's
// thread can end the step as if a service had failed: a request for an observation, a read or
// a write of a work file, and between steps.
#pragma once

#include <string>

namespace zuv {

// Asks the run to stop; the first signal asked for is the one kept.
void request_stop(int signal);
// The signal that asked the run to stop; 0 while none has.
int stop_signal();
// The signal's name, as the log shows it ("SIGINT").
std::string signal_name(int signal);

// A safe point: when a stop was asked for and this is the procedure's thread in a step, writes
// "The run was interrupted" (once in a run) and ends the step.
void stop_if_asked();
// Whether the message of the stop was written already (by a step that stopped).
bool stop_reported();
void set_stop_reported();

// A test switch: when the macro variable _testpause names this point, writes
// "zuv: paused at POINT" to standard error the first time the run reaches it and waits there
// until standard input has a byte or is closed; a stop asked for meanwhile is announced with
// "zuv: stop requested". Lets a test act at a known point of a run (send a signal, start a
// second run) without timing it. Points: write (a step's first output observation), rename
// (between the two renames of a data set's files), open (between the opening of a data set's
// rows and of its description), lockwait (a library's lock is found held by another run), read
// (before the first window of a data set's rows is read), sort (a sort is asked for), graph (a
// graph's first row comes), draw (the step's body has ended and its drawings are awaited),
// drawing (inside the point layer of a drawing of many marks),
// flowsolve (the first solve of the flow-solver module), and the start of each phase the module
// announces (fitting, matching, balance; host/progress.h).
void pause_point(const char *point);
// The two halves of it, for a point on another thread: whether the switch names the point (asked
// on the procedure's thread, as it reads the macro variables), and the pause itself.
bool pause_wanted(const char *point);
void pause_there(const char *point);

}  // namespace zuv
