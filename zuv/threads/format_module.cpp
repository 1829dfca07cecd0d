/*
 * Supplies a module whose one entry makes format contexts, records that carry a locale and a table
 * of operations. Each new context is registered with its deleter through keep_alive, and a release
 * deletes it only when forget_alive agrees, which keeps the two ways of ending a context from both
 * deleting it.
 */
#include "zuv/threads/format_module.h"

#include <new>

#include "zuv/runtime/host_class.h"
#include "zuv/threads/live_objects.h"
#include "zuv/threads/thread_state.h"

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
  // The braces clear the table first, so an operation not set here is null.
  qvfmtops ops{};
  ops.release = context_release;
  ops.set_locale = context_set_locale;
  return ops;
}();

qvfmtcontext *module_make_context(qvfmtmodule *) {
  // When memory runs out the caller gets null instead of an exception.
  auto *c = new (std::nothrow) qvfmtcontext{};
  if (c == nullptr) return nullptr;
  c->cls = context_class().record();
  c->ops = &kOps;
  c->release = context_release;
  keep_alive(c, delete_context);
  return c;
}

class FormatModule : public ext::Module {
 public:
  FormatModule() : record_{} {
    record_.head.cls = module_class().record();
    record_.make_context = module_make_context;
  }
  qvxmodule *iface() override { return &record_.head; }

 private:
  qvfmtmodule record_;
};

}  // namespace

std::unique_ptr<ext::Module> make_format_module(zpool *) {
  thread_state();  // contexts the procedure leaves go with the step's state
  return std::make_unique<FormatModule>();
}

}  // namespace zuv::threads
