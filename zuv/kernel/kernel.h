// The kernel object: the host's entries for pools, worker threads, extension modules, host
// options and the control call, and the session's text-encoding object.
#pragma once

#include <cstdint>

#include "host/hostrec.h"
#include "host/objects.h"
#include "zuv/ext/modules.h"
#include "zuv/runtime/host_class.h"
#include "zuv/runtime/pool.h"

namespace zuv {

class Host;

// A host object that can be invoked directly (its entry at +0x70).
struct InvocableObject {
  const qvclass *cls;
  void *reserved[13];
  qvdirectentry direct;  // +0x70
};
static_assert(offsetof(InvocableObject, direct) == qvobj_direct_offset);

class Kernel {
 public:
  explicit Kernel(Host &host);
  Kernel(const Kernel &) = delete;
  Kernel &operator=(const Kernel &) = delete;

  qvkernel *record() { return &record_; }
  qvencoding *encoding() { return &encoding_; }
  InvocableObject *default_object() { return &default_object_; }
  // The extension modules that the load entry finds by name.
  ext::Registry &modules() { return modules_; }

  // The national-language compare of the session encoding: off unless switched on.
  void set_national_compare(bool on) { encoding_.natcmp = on ? 1 : 0; }

  // The host object that the look-up entry answers for the calling thread (null: none).
  static void set_thread_object(void *object);

 private:
  ext::Registry modules_;
  PoolSet own_pools_;  // the parent pool: lives as long as the host
  qvkernel record_{};
  qvencoding encoding_{};
  InvocableObject default_object_{};
  HostClass kernel_class_;
  HostClass encoding_class_;
  HostClass default_class_;
};

// UTF-8 measures of the session encoding.
int32_t utf8_width(const char *text, int32_t bytes);
int32_t utf8_cut(const char *text, int32_t bytes, int32_t chars);

}  // namespace zuv
