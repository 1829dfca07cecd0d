// How the dot plot lists a variable's name: at most 20 characters (a CLASS covariate's label,
// name = level, at most 39), without trailing blanks, and a single quote shown as a double
// quote so that the quoted name list stays readable.
#pragma once

#include <cstdint>
#include <string>

#include "state/texts.h"

namespace qrn_plot {

inline constexpr int32_t kMaxPlotName = qrn_row_name_max;

// The name as listed, cut to max characters; true when a single quote was replaced.
bool plot_name(const char *name, int32_t length, std::string *out, int32_t max = kMaxPlotName);

}  // namespace qrn_plot
