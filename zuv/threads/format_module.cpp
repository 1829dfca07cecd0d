#include "zuv/threads/format_module.h"

#include <new>

#include "zuv/runtime/host_class.h"
#include "zuv/threads/live_objects.h"

namespace zuv::threads {
namespace {

HostClass &context_class() {
  static HostClass cls("format context");
  return cls;
}
HostClass &module_class() {
  static HostClass cls("qvformat");
  return cls;
}

void delete_context(void *object) { delete static_cast<qvfmtcontext *>(object); }

void context_release(qvfmtcontext *c) {
  if (c != nullptr && forget_alive(c)) delete_context(c);
}

void context_set_locale(qvfmtcontext *c, void *locale) {
  if (c != nullptr) c->locale = locale;
}

const qvfmtops kOps = [] {
  qvfmtops ops{};
  ops.release = context_release;
  ops.set_locale = context_set_locale;
  return ops;
}();

qvfmtcontext *module_make_context(qvfmtmodule *) {
  auto *c = new (std::nothrow) qvfmtcontext{};
  if (c == nullptr) return nullptr;
  c->cls = context_class().record();
  c->ops = &kOps;
  c->release = context_release;
  keep_alive(c, delete_context);
  return c;
}

void delete_module(void *object) { delete static_cast<qvfmtmodule *>(object); }

void module_release(qvfmtmodule *m) {
  if (m != nullptr && forget_alive(m)) delete_module(m);
}

}  // namespace

qvfmtmodule *load_format_module() {
  auto *m = new (std::nothrow) qvfmtmodule{};
  if (m == nullptr) return nullptr;
  m->cls = module_class().record();
  m->release = module_release;
  m->make_context = module_make_context;
  keep_alive(m, delete_module);
  return m;
}

}  // namespace zuv::threads
