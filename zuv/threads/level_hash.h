// "qvlevels": maps from byte strings to values of a fixed size (a level number per formatted
// value). Stored values keep their address until the hash is destroyed.
#pragma once

#include <memory>

#include "host/extmods.h"
#include "zuv/ext/modules.h"

namespace zuv::threads {

std::unique_ptr<ext::Module> make_level_hash_module(zpool *pool);

}  // namespace zuv::threads
