// "qvformat": the format context of a format pool, with its locale. Values are formatted by
// the format objects that qvfmtbind attaches (zuv/data), one per variable and worker; they
// give the same bytes as a record map's formatted field of the same width.
#pragma once

#include <memory>

#include "host/extmods.h"
#include "zuv/ext/modules.h"

namespace zuv::threads {

std::unique_ptr<ext::Module> make_format_module(zpool *pool);

}  // namespace zuv::threads
