// The host's numeric missing values: NaNs whose code byte (bits 40 to 47) names the missing
// value. "." is code 0xD1, "._" is 0xD2, and .A to .Z are 0xBE down to 0xA5.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace zuv {

inline double missing_value(uint8_t code) {
  const uint64_t bits = 0xFFFF000000000000ull | (static_cast<uint64_t>(code) << 40);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline constexpr uint8_t kMissingDot = 0xD1;
inline constexpr uint8_t kMissingUnderscore = 0xD2;
inline uint8_t missing_letter_code(char letter) { return static_cast<uint8_t>(0xBE - (letter - 'A')); }

inline bool is_missing(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// What a missing value shows as: '.', '_' or the letter; '.' for any other NaN or infinity.
inline char missing_symbol(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const uint8_t code = static_cast<uint8_t>(bits >> 40);
  if (code == kMissingUnderscore) return '_';
  if (code <= 0xBE && code >= 0xA5) return static_cast<char>('A' + (0xBE - code));
  return '.';
}

// The missing value a text names: ".", "._", ".A" to ".Z" (either case); none otherwise.
inline std::optional<double> parse_missing(std::string_view text) {
  if (text == ".") return missing_value(kMissingDot);
  if (text.size() != 2 || text[0] != '.') return std::nullopt;
  char c = text[1];
  if (c == '_') return missing_value(kMissingUnderscore);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return missing_value(missing_letter_code(c));
  return std::nullopt;
}

// A number as a text gives it ("12", "-3.5", "+1e-3"; no infinities, NaNs or hexadecimal
// forms), or a missing value; none otherwise.
inline std::optional<double> parse_numeric(std::string_view text) {
  if (!text.empty() && text[0] == '.' && text.size() <= 2) {
    if (auto m = parse_missing(text)) return m;
  }
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '.')) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace zuv
