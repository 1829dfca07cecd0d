// Loading the procedure module: the host checks each record the module hands over and
// refuses a module that fails a check, saying which.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/image.h"

namespace zuv {

class Host;

struct LoadedModule {
  void *library = nullptr;  // dlopen handle, null for a module linked in
  qvimageinfo *info = nullptr;
  const qvmoddesc *descriptor = nullptr;
  qvprocentry entry = nullptr;
  std::array<uint8_t, 208> version{};  // what qvvercn1 copied
};

struct LoadResult {
  bool ok = false;
  std::string error;  // why the module was refused
  LoadedModule module;
};

// dlopen()s the file and checks it.
LoadResult load_module(Host &host, const std::string &path);
// Checks a module whose entry points are linked into this program (for tests).
LoadResult attach_module(Host &host, qvmcnmain mcn_main, qvvercn1fn qvvercn1, void *handle);

void unload_module(LoadedModule &module);

}  // namespace zuv
