/*
 * Builds extension modules by name and keeps them owned by the running step, while the caller gets
 * only a bare interface pointer. That pointer is the key under which release_module later finds
 * and destroys the module. Loads and releases share the step's map under its mutex.
 */
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

#include "zuv/data/names.h"
#include "zuv/ext/modules.h"
#include "zuv/kernel/kernel_entries.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

// The modules a step loaded and has not released.
struct LoadedModules : StepState {
  std::mutex mutex;
  // The map owns the modules, so those never released are destroyed together with this state.
  std::map<qvxmodule *, std::unique_ptr<ext::Module>> live;
};

HostClass &module_class() {
  static HostClass cls("extension module");
  return cls;
}

void release_module(qvxmodule *iface) {
  Host *host = Host::current_or_null();
  Step *step = host ? host->step() : nullptr;
  if (step == nullptr || iface == nullptr) return;
  LoadedModules *loaded = step->find_state<LoadedModules>();
  if (loaded == nullptr) return;
  // Declared outside the locked block so that the module's destructor runs after the mutex is
  // free; it could otherwise block other loads, or deadlock by releasing another module.
  std::unique_ptr<ext::Module> doomed;
  {
    std::lock_guard<std::mutex> lock(loaded->mutex);
    auto it = loaded->live.find(iface);
    if (it == loaded->live.end()) return;  // not a module of this step: nothing to do
    doomed = std::move(it->second);
    loaded->live.erase(it);
  }
}

bool forced_to_fail(const Session &session, std::u16string_view name) {
  const auto named = session.macro("_testloadfail");
  if (!named) return false;
  const std::string want = upper_ascii(*named);
  if (want.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // The range test must precede the cast, which would cut U+0141 to 0x41 and take it for an A.
    if (name[i] >= 0x80 || want[i] != std::toupper(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

void *kernel_load(qvkernel *, const char16_t *name, int32_t length, zpool *pool) {
  constexpr int32_t kLongestName = 256;
  Host *host = Host::current_or_null();
  if (host == nullptr || host->step() == nullptr) return nullptr;
  // Unlike option names, a module name needs an explicit length, from 1 to 256.
  if (name == nullptr || length <= 0 || length > kLongestName) return nullptr;
  const std::u16string_view wanted(name, static_cast<size_t>(length));
  const ext::Factory factory = host->kernel().modules().find(wanted);
  if (factory == nullptr || forced_to_fail(host->session(), wanted)) return nullptr;
  std::unique_ptr<ext::Module> module;
  try {
    module = factory(pool);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  if (module == nullptr) return nullptr;
  qvxmodule *iface = module->iface();
  if (iface->cls == nullptr) iface->cls = module_class().record();
  // Set on every module, whatever the factory put there, because releasing must go through the
  // step's map.
  iface->release = release_module;
  LoadedModules &loaded = host->step()->state<LoadedModules>();
  std::lock_guard<std::mutex> lock(loaded.mutex);
  loaded.live.emplace(iface, std::move(module));
  return iface;
}

}  // namespace zuv
