/*
 * Holds one process-wide source of BY values under a mutex and turns the values it yields into a
 * heading.
 */
#include "zuv/output/by_values.h"

#include <mutex>

namespace zuv {
namespace {

std::mutex by_mutex;
BySource &by_source() {
  static BySource source;
  return source;
}

}  // namespace

void set_by_source(BySource source) {
  std::lock_guard<std::mutex> lock(by_mutex);
  by_source() = std::move(source);
}

ByValues current_by_values() {
  BySource source;
  {
    std::lock_guard<std::mutex> lock(by_mutex);
    source = by_source();
  }
  // The copy runs outside the lock, since a source that called set_by_source would otherwise lock
  // by_mutex twice.
  return source ? source() : ByValues{};
}

std::string by_heading(const ByValues &values) {
  std::string heading;
  for (const ByValue &v : values) {
    if (!heading.empty()) heading += ' ';
    heading += v.name + "=" + right_trimmed(v.formatted);
  }
  return heading;
}

}  // namespace zuv
