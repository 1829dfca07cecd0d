// Catalogue messages, host strings and the end of a step: qvmsgtext, qvmsg, qvmsgfmt,
// qvmsgrc, qvnomem, qvmemrefused, qvbug, qvfail, qvstr, qvstrmsg, qvstrfmt, qvsnprintf.
#include <cstdarg>
#include <cstring>

#include "zuv/data/status.h"
#include "zuv/output/status_meaning.h"
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/printf.h"

namespace zuv {
namespace {

// A message that the catalogue does not hold: its arguments cannot be read, so only the
// number is reported.
void missing_message(int32_t catalog, int32_t number) {
  Host::current().host_message("missingmsg", {number_arg(catalog), number_arg(number)});
}

void svc_msgtext(int32_t catalog, int32_t number, const char **text, int32_t *length) {
  const CatalogEntry *entry = Host::current().catalog().find(catalog, number);
  static const char kEmpty[] = "";
  if (entry == nullptr) missing_message(catalog, number);
  if (text) *text = entry ? entry->text.c_str() : kEmpty;
  if (length) *length = entry ? static_cast<int32_t>(entry->text.size()) : 0;
}

void svc_msg(int32_t catalog, int32_t number, ...) {
  Host &host = Host::current();
  const CatalogEntry *entry = host.catalog().find(catalog, number);
  if (entry == nullptr) {
    missing_message(catalog, number);
    return;
  }
  va_list ap;
  va_start(ap, number);
  RenderedMessage r = render(*entry, ap);
  va_end(ap);
  const Severity sev = entry->severity == Severity::text ? Severity::note : entry->severity;
  std::optional<int> line;
  // An error or warning written while the parser runs is about the token it is at; one
  // written after it, about the token the procedure named (qvslotplace, qvflagplace).
  if (sev == Severity::error || sev == Severity::warning) {
    const Step &step = host.require_step();
    if (auto place = step.parse_place() ? step.parse_place() : step.message_place()) {
      r.text = "Line " + std::to_string(place->first) + ", column " + std::to_string(place->second) + ": " + r.text;
      line = place->first;
    }
  }
  host.catalog_message(catalog, number, r, sev, line);
}

int32_t svc_msgfmt(char *buffer, int32_t size, int32_t catalog, int32_t number, ...) {
  const CatalogEntry *entry = Host::current().catalog().find(catalog, number);
  if (entry == nullptr) {
    missing_message(catalog, number);
    return 0;
  }
  va_list ap;
  va_start(ap, number);
  RenderedMessage r = render(*entry, ap);
  va_end(ap);
  // Only the text is written: callers blank their fields first and pass them on whole.
  const size_t n = size <= 0 ? 0 : std::min(r.text.size(), static_cast<size_t>(size));
  if (buffer != nullptr && n > 0) std::memcpy(buffer, r.text.data(), n);
  return static_cast<int32_t>(n);
}

const char *status_meaning(uint32_t status) {
  switch (status) {
    case 0x80008001u: return "no class of the object answers the message";
    case 0x803FC009u: return "there is no object to invoke";
    case 0x803FC002u: return "the host is out of memory";
    case 0x803FC003u: return "a pool could not be made";
    case 0x937FC00Fu: return "a host extension module is not available";
    default: break;
  }
  if (qvst_facility(status) == qvst_tolerated_facility && qvst_number(status) == qvst_tolerated_number) {
    return "the object has nothing to do for the message";
  }
  if (const char *meaning = data_status_meaning(status)) return meaning;
  if (const char *meaning = output_status_meaning(status)) return meaning;
  return "a host service failed";
}

// The procedure's memory ran out: a request refused past the memory a request may have is as
// much a failed allocation as one the system would not give, and marks the step the same way.
void svc_nomem(int32_t) {
  Host &host = Host::current();
  const int line = host.require_step().first_line();
  host.note_out_of_memory();
  host.host_message("nomem", {number_arg(line)}, line);
}

// The statuses of a service that ran out of memory.
bool out_of_memory_status(int32_t status) {
  return status == status::sort_memory || status == status::file_memory || static_cast<uint32_t>(status) == qvst_nomem;
}

void svc_msgrc(void *, int32_t status) {
  // Memory that ran out is said as everywhere else, once in the step, which then fails with 1016.
  if (out_of_memory_status(status)) {
    Host &host = Host::current();
    host.note_out_of_memory();
    for (const MessageRecord &m : host.require_step().messages()) {
      if (m.host_name == "nomem") return;
    }
    svc_nomem(0);
    return;
  }
  const uint32_t s = static_cast<uint32_t>(status);
  const bool tolerated = qvst_facility(s) == qvst_tolerated_facility && qvst_number(s) == qvst_tolerated_number;
  Host::current().host_message(
      tolerated ? "statusnote" : "status",
      {number_arg(s), number_arg(qvst_facility(s)), number_arg(qvst_number(s)), text_arg(status_meaning(s))});
}

void svc_memrefused() { Host::current().require_step().note_memory_refused(); }

void svc_bug(const char *text) { Host::current().host_message("bug", {text_arg(text ? text : "")}); }

void svc_fail(int32_t code, int32_t) {
  Host::current().require_step();
  throw StepAbort{code};
}

void *svc_str(const char *text, int32_t length) {
  std::string s;
  if (text != nullptr) s = length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
  return const_cast<std::string *>(Host::current().require_step().make_string(std::move(s)));
}

void *svc_strmsg(int32_t catalog, int32_t number) {
  const char *text = nullptr;
  int32_t length = 0;
  svc_msgtext(catalog, number, &text, &length);
  return svc_str(text, length);
}

void *svc_strfmt(int32_t catalog, int32_t number, ...) {
  Host &host = Host::current();
  const CatalogEntry *entry = host.catalog().find(catalog, number);
  if (entry == nullptr) {
    missing_message(catalog, number);
    return svc_str("", 0);
  }
  va_list ap;
  va_start(ap, number);
  RenderedMessage r = render(*entry, ap);
  va_end(ap);
  return const_cast<std::string *>(host.require_step().make_string(std::move(r.text)));
}

int32_t svc_snprintf(char *buffer, int32_t size, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = format_va(format, ap);
  va_end(ap);
  if (buffer != nullptr && size > 0) {
    const size_t n = std::min(s.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(s.size());
}

}  // namespace

void install_message_services(ServiceTable &t) {
  t.install<qvservice::qvmsgtext>(svc_msgtext);
  t.install<qvservice::qvmsg>(svc_msg);
  t.install<qvservice::qvmsgfmt>(svc_msgfmt);
  t.install<qvservice::qvmsgrc>(svc_msgrc);
  t.install<qvservice::qvnomem>(svc_nomem);
  t.install<qvservice::qvmemrefused>(svc_memrefused);
  t.install<qvservice::qvbug>(svc_bug);
  t.install<qvservice::qvfail>(svc_fail);
  t.install<qvservice::qvstr>(svc_str);
  t.install<qvservice::qvstrmsg>(svc_strmsg);
  t.install<qvservice::qvstrfmt>(svc_strfmt);
  t.install<qvservice::qvsnprintf>(svc_snprintf);
}

}  // namespace zuv
