// The extension modules of the host. Each module adds one line here.
#include "zuv/ext/modules.h"

namespace zuv::ext {

void install_extension_modules(Registry &) {}

}  // namespace zuv::ext
