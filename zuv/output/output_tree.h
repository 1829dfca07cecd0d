// The output tree of a step, as output.json records it.
#pragma once

#include <nlohmann/json.hpp>

#include "zuv/runtime/step.h"

namespace zuv {

// The groups, tables and graphs the step delivered (an empty array when it delivered none).
nlohmann::json export_output_tree(Step &step);

}  // namespace zuv
