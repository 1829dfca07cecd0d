// "qvformat": the format context of a format pool, with its locale. Values are formatted by
// the format objects that qvfmtbind attaches (zuv/data), one per variable and worker; they
// give the same bytes as a record map's formatted field of the same width.
#pragma once

#include "host/extmods.h"

namespace zuv::threads {

qvfmtmodule *load_format_module();

}  // namespace zuv::threads
