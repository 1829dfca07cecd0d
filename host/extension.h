// The interface record of a host extension module, as the kernel's load entry returns it.
// Every module's record starts with this header; the entries that follow are the module's
// own (see its header in host/).
#pragma once

#include <cstddef>

extern "C" {

struct qvclass;

struct qvxmodule {
  struct qvclass *cls;  // +0x00
  void *reserved08;
  void (*release)(struct qvxmodule *module);  // +0x10 qvx_release: unloads the module
};

}  // extern "C"

static_assert(offsetof(qvxmodule, release) == 0x10);
static_assert(sizeof(qvxmodule) == 0x18);
