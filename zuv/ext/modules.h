// Host extension modules: what the kernel's load entry (qvk_load) finds by name.
//
// A module is a class derived from zuv::ext::Module whose iface() is a record that starts
// with the qvxmodule header (host/extension.h). It is made by a factory, registered under its
// exact name in install_extension_modules (zuv/kernel/extension_modules.cpp):
//
//   registry.add("qvgraph", make_graph_module);
//
// The kernel fills the header's release entry: qvx_release destroys the module object. A
// module lives at most as long as the step that loaded it; what the procedure did not release
// goes with the step.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/extension.h"
#include "host/hostrec.h"

namespace zuv::ext {

class Module {
 public:
  virtual ~Module() = default;
  virtual qvxmodule *iface() = 0;
};

// Makes a module; pool is the one the procedure passed to the load (may be null). Null when
// the module cannot be had.
using Factory = std::unique_ptr<Module> (*)(zpool *pool);

class Registry {
 public:
  // Names are ASCII and matched exactly, case and length included.
  void add(const std::string &name, Factory factory);
  Factory find(std::u16string_view name) const;  // null when no module has the name

 private:
  std::map<std::u16string, Factory> factories_;
};

// Registers every module the host offers.
void install_extension_modules(Registry &registry);

}  // namespace zuv::ext
