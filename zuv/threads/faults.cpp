/*
 * Turns macro variables into the switches that plant faults in the threaded code. Values are
 * stripped of leading and trailing blanks and upper-cased before they are compared or parsed. A
 * value that is not recognised leaves its switch at the default, so a mistyped one plants no
 * fault.
 */
#include "zuv/threads/faults.h"

#include <charconv>

#include "zuv/data/names.h"
#include "zuv/runtime/session.h"

namespace zuv::threads {
namespace {

std::string trimmed_upper(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return upper_ascii(s.substr(i));
}

// The macro's value as a positive count; 0 when it is not set or not one.
int64_t positive(const Session &session, const char *name) {
  auto v = session.macro(name);
  if (!v) return 0;
  const std::string n = trimmed_upper(*v);
  int64_t k = 0;
  auto r = std::from_chars(n.data(), n.data() + n.size(), k);
  // The whole text must be one number in range: "3" gives 3, while "3x", "-2", "0" and a value too
  // large for int64_t give 0.
  return r.ec == std::errc() && r.ptr == n.data() + n.size() && k > 0 ? k : 0;
}

}  // namespace

FaultSwitches FaultSwitches::read(const Session &session) {
  FaultSwitches f;
  if (auto v = session.macro("_testworkerfail")) {
    const std::string w = trimmed_upper(*v);
    if (w == "START") f.worker = WorkerFault::start;
    if (w == "PASS") f.worker = WorkerFault::pass;
    if (w == "NOMEM") f.worker = WorkerFault::nomem;
    if (w == "NOSTART") f.nostart = true;
    if (w == "MERGE") f.merge = true;
  }
  f.nopoolobj = positive(session, "_testnopoolobj");
  f.nth = positive(session, "_testworkerfailnth");
  return f;
}

}  // namespace zuv::threads
