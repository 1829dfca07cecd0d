#include "zuv/data/number_fit.h"

#include "host/missing.h"
#include "zuv/data/number_fit_printed.h"
#include "zuv/data/number_fit_quick.h"

namespace zuv {

// The quick rules decide nearly every value from its shortest digits; the printed ones, far
// slower, take the rest, so the text is the same either way.

std::string fixed_decimals(double value, int32_t decimals) {
  if (std::optional<std::string> quick = quick_fixed_decimals(value, decimals)) return std::move(*quick);
  return printed_fixed_decimals(value, decimals);
}

std::string without_trailing_zeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string best_fit(double value, int32_t width) {
  if (width < 1) return std::string();
  if (is_missing(value)) return std::string(1, missing_symbol(value));
  if (value == 0) return "0";
  if (std::optional<std::string> quick = quick_best_fit(value, width)) return std::move(*quick);
  return printed_best_fit(value, width);
}

}  // namespace zuv
