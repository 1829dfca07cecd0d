/*
 * Turns a shared library into a checked LoadedModule. load_module opens the file, looks up two
 * entry points and hands them to attach_module, which calls them and checks what comes back,
 * stopping at the first failed check. A refusal carries its reason in the result's error, and ok
 * is set last.
 */
#include "zuv/runtime/loader.h"

#include <dlfcn.h>

#include <cstring>

#include "zuv/runtime/host.h"

namespace zuv {
namespace {

constexpr char kMarker[] = "Zuv_Image_Information=";
// Has no terminating zero, so a descriptor's name is compared over exactly eight bytes.
constexpr char kModuleName[8] = {'z', 'u', 'v', 'q', 'u', 'a', 'r', 'n'};

LoadResult refuse(std::string why) {
  // A fresh result: no pointer gathered before the failed check leaves with the refusal.
  LoadResult r;
  r.error = std::move(why);
  return r;
}

}  // namespace

LoadResult attach_module(Host &host, qvmcnmain mcn_main, qvvercn1fn qvvercn1, void *handle) {
  if (mcn_main == nullptr) return refuse("the module has no entry point mcn_main");
  if (qvvercn1 == nullptr) return refuse("the module has no entry point qvvercn1");
  qvimageinfo *info = mcn_main(host.record(), handle);
  if (info == nullptr) return refuse("mcn_main returned no image-information record");
  // sizeof counts the literal's terminating zero; less one, the 22 visible characters are
  // compared.
  if (std::memcmp(info->marker, kMarker, sizeof kMarker - 1) != 0) {
    return refuse("the image-information record does not start with \"Zuv_Image_Information=\"");
  }
  LoadResult r;
  if (info->descriptors == nullptr) return refuse("the image-information record lists no module descriptors");
  // A null pointer ends the list, and the first match is taken.
  for (const qvmoddesc *const *d = info->descriptors; *d != nullptr; ++d) {
    if (std::memcmp((*d)->name, kModuleName, sizeof kModuleName) == 0) {
      r.module.descriptor = *d;
      break;
    }
  }
  if (r.module.descriptor == nullptr) return refuse("no module descriptor is named \"zuvquarn\"");
  if (r.module.descriptor->entry == nullptr) return refuse("the descriptor \"zuvquarn\" has no procedure entry");
  r.module.version.fill(0xA5);
  if (qvvercn1(r.module.version.data()) != 0) return refuse("qvvercn1 did not return 0");
  r.module.info = info;
  r.module.entry = r.module.descriptor->entry;
  r.ok = true;
  return r;
}

LoadResult load_module(Host &host, const std::string &path) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call.
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *why = dlerror();
    return refuse("cannot load " + path + ": " + (why ? why : "unknown reason"));
  }
  auto mcn = reinterpret_cast<qvmcnmain>(dlsym(library, "mcn_main"));
  auto ver = reinterpret_cast<qvvercn1fn>(dlsym(library, "qvvercn1"));
  LoadResult r = attach_module(host, mcn, ver, library);
  if (!r.ok) {
    dlclose(library);
    r.error = path + ": " + r.error;
    return r;
  }
  // Stays null for a module linked in, which unload_module therefore does not close.
  r.module.library = library;
  return r;
}

void unload_module(LoadedModule &module) {
  if (module.library != nullptr) dlclose(module.library);
  module = LoadedModule{};
}

}  // namespace zuv
