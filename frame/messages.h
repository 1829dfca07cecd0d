// The catalogue the procedure's messages and texts come from.
#pragma once

#include <cstdint>

#include "host/catalogs.h"

inline constexpr int32_t kCat = qvcat_procedure;
