// How the dot plot lists a variable's name: at most 20 characters, without trailing blanks,
// and a single quote shown as a double quote so that the quoted name list stays readable.
#pragma once

#include <cstdint>
#include <string>

namespace qrn_plot {

inline constexpr int32_t kMaxPlotName = 20;

// The name as listed; true when a single quote was replaced.
bool plot_name(const char *name, int32_t length, std::string *out);

}  // namespace qrn_plot
