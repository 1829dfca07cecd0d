// Thread options of the host and the test switch that forces a component's threaded or
// serial path.
//
// zperform is the library's general routine: nothing in the module calls it.
#pragma once

#include <cstdint>

#include "host/parse.h"

extern "C" {

// Reads the host options THREADS (the flag: 1 unless the value is 0) and CPUCOUNT (the count,
// truncated). A failed read is an internal error that ends the step with code 1012.
void zthreadopts(uint8_t *threads, int32_t *cpucount);

// The thread settings that zperform fills.
struct zperfset {
  const struct qvstmt *perform;  // the PERFORM statement used, null when none
  int32_t cpucount;
  int32_t hostcpus;  // the host's own CPU count, at least 1
  uint8_t threads;
  uint8_t flags[5];  // flags copied from the PERFORM statement
};

// Fills the settings from the host options and the last PERFORM statement of the list; more
// than one PERFORM statement writes message 1300 of catalogue 210 with the text argument
// (length, text) passed through.
void zperform(const struct qvstmt *list, struct zperfset *settings, int32_t arglen, const char *arg);

// -1 when neither "_testthread" nor "_testthread" followed by the suffix is set (the
// component chooses), else the larger of the values set: 1 forces the threaded path, 0 the
// serial one. A value that is not a number, or is missing, counts as not set.
int32_t ztestthread(const char *suffix, int32_t suffixlen);

}  // extern "C"
