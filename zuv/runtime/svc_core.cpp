// Core services: callable entries, the clock, case and name comparison, name length and
// repair, host settings, system options, macro variables, memory and locale.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "host/macros.h"
#include "zuv/data/names.h"
#include "zuv/kernel/memory_limit.h"
#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/printf.h"

namespace zuv {
namespace {

void *svc_entry(void *, void *routine, void *, void *) { return Host::current().require_step().make_entry(routine); }

void svc_entryfree(void *entry) {
  if (entry != nullptr) Host::current().require_step().release_entry(entry);
}

double svc_clockms() { return Host::current().clock_ms(); }

void svc_upcase(char *text, int32_t length) {
  if (text == nullptr) return;
  const uint8_t *table = Host::current().upcase_table();
  for (int32_t i = 0; i < length; ++i) {
    text[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
  }
}

int32_t svc_namecmp(const char *a, const char *b, int32_t length) {
  const uint8_t *table = Host::current().upcase_table();
  for (int32_t i = 0; i < length; ++i) {
    const int ca = table[static_cast<uint8_t>(a[i])];
    const int cb = table[static_cast<uint8_t>(b[i])];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

// Blank-padded comparison without regard to letter case: 0 when equal, otherwise plus or
// minus the 1-based position of the first difference.
int32_t svc_nlscmp(const char *a, int32_t la, const char *b, int32_t lb, void *) {
  const uint8_t *table = Host::current().upcase_table();
  const int32_t n = std::max(la, lb);
  for (int32_t i = 0; i < n; ++i) {
    const int ca = i < la ? table[static_cast<uint8_t>(a[i])] : ' ';
    const int cb = i < lb ? table[static_cast<uint8_t>(b[i])] : ' ';
    if (ca != cb) return ca < cb ? -(i + 1) : i + 1;
  }
  return 0;
}

// The longest variable name; the setting _testnamemax (1 to 32) shortens it for tests.
int32_t svc_namemax() {
  const std::string *test = Host::current().session().setting("_testnamemax");
  if (test != nullptr) {
    const int n = std::atoi(test->c_str());
    if (n >= 1 && n <= static_cast<int>(kMaxNameLength)) return n;
  }
  return static_cast<int32_t>(kMaxNameLength);
}

int32_t svc_validname(void *, char *text, int32_t length, int32_t) {
  return length > 0 && repair_name(text, static_cast<size_t>(length)) ? 1 : 0;
}

const char *svc_getenv(const char *name) {
  if (name == nullptr) return nullptr;
  const std::string *value = Host::current().session().setting(name);
  return value ? value->c_str() : nullptr;
}

int32_t svc_optnum(const char *name, int32_t length, double *value) {
  if (name == nullptr || value == nullptr) return 1;
  const std::string key = length < 0 ? std::string(name) : std::string(name, static_cast<size_t>(length));
  auto text = Host::current().session().option(key);
  if (!text) return 1;
  try {
    size_t used = 0;
    const double v = std::stod(*text, &used);
    if (used != text->size()) return 1;
    *value = v;
    return 0;
  } catch (...) {
    return 1;
  }
}

int32_t svc_optstr(const char *name, int32_t length, char *value, int32_t *valuelen, void *) {
  if (name == nullptr || valuelen == nullptr) return 1;
  const std::string key = length < 0 ? std::string(name) : std::string(name, static_cast<size_t>(length));
  auto text = Host::current().session().option(key);
  if (!text) return 1;
  const int32_t room = *valuelen < 0 ? 0 : *valuelen;
  const int32_t n = std::min<int32_t>(room, static_cast<int32_t>(text->size()));
  if (value != nullptr && n > 0) std::memcpy(value, text->data(), static_cast<size_t>(n));
  *valuelen = static_cast<int32_t>(text->size());
  return 0;
}

void *svc_symtab() { return &Host::current().session(); }

int32_t svc_symget(const char *name, int32_t length, int32_t kind, void *value) {
  if (name == nullptr || value == nullptr) return 1;
  const std::string key = length < 0 ? std::string(name) : std::string(name, static_cast<size_t>(length));
  auto text = Host::current().session().macro(key);
  if (!text) return 1;
  if (kind != qvsym_double) return 2;
  try {
    size_t used = 0;
    std::string t = *text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    const double v = std::stod(t, &used);
    if (used != t.size()) return 3;
    *static_cast<double *>(value) = v;
    return 0;
  } catch (...) {
    return 3;
  }
}

int32_t svc_symput(void *symtab, const char *name, int32_t length, int32_t kind, const void *value) {
  if (symtab != &Host::current().session() || name == nullptr || value == nullptr) return 1;
  const std::string key = length < 0 ? std::string(name) : std::string(name, static_cast<size_t>(length));
  if (kind != qvsym_number) return 2;
  const double v = *static_cast<const double *>(value);
  Host::current().session().set_macro(key, shortest_double(v));
  return 0;
}

// The address space the process may still map under its limit, in kilobytes; -1 without a
// limit.
int64_t address_space_left_kb() {
  const uint64_t limit = address_space_limit();
  if (limit == 0) return -1;
  std::ifstream status("/proc/self/status");
  std::string key;
  int64_t mapped = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> mapped;
      break;
    }
    status.ignore(4096, '\n');
  }
  const auto cap = static_cast<int64_t>(limit / 1024);
  return cap > mapped ? cap - mapped : 0;
}

// What the macro variable _testmemkb says the step may use, for tests of a step short of
// memory; -1 when it is not set to a whole number.
int64_t memory_kb_for_tests() {
  Host *host = Host::current_or_null();
  const auto text = host != nullptr ? host->session().macro("_testmemkb") : std::nullopt;
  int64_t kb = -1;
  if (!text || std::from_chars(text->data(), text->data() + text->size(), kb).ec != std::errc() || kb < 0) return -1;
  return kb;
}

// Memory the step may use, in kilobytes: what the system reports as available, and no more
// than the address-space limit leaves (or what the test switch _testmemkb says).
int64_t svc_memkb(int64_t *kilobytes) {
  int64_t kb = memory_kb_for_tests();
  if (kb >= 0) {
    if (kilobytes != nullptr) *kilobytes = kb;
    return kb;
  }
  kb = 1 << 20;  // 1 GiB when the system does not say
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  int64_t value = 0;
  std::string unit;
  while (meminfo >> key >> value >> unit) {
    if (key == "MemAvailable:") {
      kb = value;
      break;
    }
  }
  const int64_t left = address_space_left_kb();
  if (left >= 0 && left < kb) kb = left;
  if (kilobytes != nullptr) *kilobytes = kb;
  return kb;
}

struct Locale {
  const char *name;
};
Locale g_locale{"en_US.UTF-8"};

void *svc_locale() { return &g_locale; }

}  // namespace

void install_core_services(ServiceTable &t) {
  t.install<qvservice::qventry>(svc_entry);
  t.install<qvservice::qventryfree>(svc_entryfree);
  t.install<qvservice::qvclockms>(svc_clockms);
  t.install<qvservice::qvupcase>(svc_upcase);
  t.install<qvservice::qvnamecmp>(svc_namecmp);
  t.install<qvservice::qvnamemax>(svc_namemax);
  t.install<qvservice::qvvalidname>(svc_validname);
  t.install<qvservice::qvnlscmp>(svc_nlscmp);
  t.install<qvservice::qvgetenv>(svc_getenv);
  t.install<qvservice::qvoptnum>(svc_optnum);
  t.install<qvservice::qvoptstr>(svc_optstr);
  t.install<qvservice::qvsymtab>(svc_symtab);
  t.install<qvservice::qvsymget>(svc_symget);
  t.install<qvservice::qvsymput>(svc_symput);
  t.install<qvservice::qvmemkb>(svc_memkb);
  t.install<qvservice::qvlocale>(svc_locale);
}

}  // namespace zuv
