// The kernel's entries for pools and extension modules.
#pragma once

#include <cstdint>

#include "host/hostrec.h"

namespace zuv {

// qvk_pool: a pool of the running step under the kernel's parent pool (null or that pool as
// parent); null outside a step or for another parent.
zpool *kernel_pool(qvkernel *k, void *desc, zpool *parent, int32_t flags);

// qvk_load: the extension module of exactly that name (length in UTF-16 characters); null
// when there is none, outside a step, or when the macro variable _testloadfail names it.
void *kernel_load(qvkernel *k, const char16_t *name, int32_t length, zpool *pool);

}  // namespace zuv
