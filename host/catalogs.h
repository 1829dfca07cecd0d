// The message catalogue that the module and the host both address by number.
#pragma once

#include <cstdint>

// The procedure's own catalogue: its messages, option and sample names, table and graph texts.
inline constexpr int32_t qvcat_procedure = 1049;
