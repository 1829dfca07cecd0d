// "qvlevels": maps from byte strings to values of a fixed size (a level number per formatted
// value). Stored values keep their address until the hash is destroyed.
#pragma once

#include "host/extmods.h"

namespace zuv::threads {

qvhashmodule *load_level_hash_module();

}  // namespace zuv::threads
