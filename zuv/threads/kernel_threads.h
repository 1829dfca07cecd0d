// The kernel's entries for synchronisation objects, workers and named pools, and the
// encoding's transcoders.
#pragma once

#include "host/hostrec.h"

namespace zuv::threads {

// qvk_poolobj: a synchronisation object of the running step; null outside a step, for
// settings other than all zero, or when the switch _testnopoolobj names this object.
void *kernel_poolobj(qvkernel *k, const void *settings, int32_t a, int32_t b);
// qvk_worker: starts a worker of the running step (host/threads.h); null when it cannot.
void *kernel_worker(qvkernel *k, const void *spec, int32_t a, int32_t b);
// qvk_namedpool: a pool of the running step under the kernel's parent pool, with the name
// given (null: none); the flags are not looked at. Pools are safe to use from several threads.
zpool *kernel_namedpool(qvkernel *k, const uint32_t *flags, int32_t a, const char *name);

void install_thread_entries(qvkernel &kernel, qvencoding &encoding);

}  // namespace zuv::threads
