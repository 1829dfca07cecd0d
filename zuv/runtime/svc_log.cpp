// The module's own log lines: qvlogf, qvlogprintf, qvlogstr, qvlogtext, qvlogrep, qvlogmode,
// qvlogint, qvlogeol. Format texts go through the host's own formatter only.
#include <cstdarg>
#include <string>

#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/printf.h"

namespace zuv {
namespace {

Log &log() { return Host::current().log(); }

void svc_logf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = format_va(format, ap);
  va_end(ap);
  log().append(s);
  log().end_line();
}

void svc_logprintf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = format_va(format, ap);
  va_end(ap);
  log().append(s);
}

void svc_logstr(const char *text) {
  if (text != nullptr) log().append(text);
}

void svc_logtext(const char *text, int32_t length, int32_t) {
  if (text == nullptr) return;
  log().append(length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length)));
}

void svc_logrep(int32_t ch, int32_t count) {
  if (count > 0) log().append(std::string(static_cast<size_t>(count), static_cast<char>(ch)));
}

// The line modes of the log have no effect on a line-oriented log file.
void svc_logmode(void *, int32_t) {}

// A negative width left-justifies.
void svc_logint(int32_t value, int32_t width, int32_t) {
  std::string digits = std::to_string(value);
  const size_t w = static_cast<size_t>(width < 0 ? -static_cast<int64_t>(width) : width);
  if (digits.size() < w) {
    if (width < 0) {
      digits.append(w - digits.size(), ' ');
    } else {
      digits.insert(0, w - digits.size(), ' ');
    }
  }
  log().append(digits);
}

void svc_logeol() { log().end_line(); }

}  // namespace

void install_log_services(ServiceTable &t) {
  t.install<qvservice::qvlogf>(svc_logf);
  t.install<qvservice::qvlogprintf>(svc_logprintf);
  t.install<qvservice::qvlogstr>(svc_logstr);
  t.install<qvservice::qvlogtext>(svc_logtext);
  t.install<qvservice::qvlogrep>(svc_logrep);
  t.install<qvservice::qvlogmode>(svc_logmode);
  t.install<qvservice::qvlogint>(svc_logint);
  t.install<qvservice::qvlogeol>(svc_logeol);
}

}  // namespace zuv
