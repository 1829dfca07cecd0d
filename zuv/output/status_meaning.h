// What the status words of the output objects mean, for the host's message about a status.
#pragma once

#include <cstdint>

namespace zuv {

// Null for a status word that is not one of the output objects'.
const char *output_status_meaning(uint32_t status);

}  // namespace zuv
