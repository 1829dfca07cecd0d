// The host's numeric missing values, as both sides make, test, show and order them.
//
// A missing value the host or the module makes is a NaN with the top sixteen bits set whose
// code byte (bits 40 to 47) names it: "." is 0xD1, "_" is 0xD2, and ".A" to ".Z" are 0xBE
// down to 0xA5. Any double whose exponent bits are all ones (every NaN, and the infinities)
// counts as missing; one that is not a made missing value shows as ".".
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr uint8_t qvmiss_dot = 0xD1;         // ".", the standard missing value
inline constexpr uint8_t qvmiss_underscore = 0xD2;  // "_", the special missing value
inline constexpr uint8_t qvmiss_letter_a = 0xBE;    // ".A"; the letters count down from here
inline constexpr uint8_t qvmiss_letter_z = 0xA5;    // ".Z"
inline constexpr uint8_t qvmiss_after_all = 0xC1;   // sorts after every other missing value

inline constexpr uint64_t qvmiss_exponent_bits = 0x7FF0000000000000ull;
inline constexpr uint64_t qvmiss_made_bits = 0xFFFF000000000000ull;

// The code of ".A" to ".Z"; letter is an upper-case letter.
constexpr uint8_t missing_letter_code(char letter) { return static_cast<uint8_t>(qvmiss_letter_a - (letter - 'A')); }

constexpr double missing_value(uint8_t code) {
  return std::bit_cast<double>(qvmiss_made_bits | (static_cast<uint64_t>(code) << 40));
}

constexpr double standard_missing() { return missing_value(qvmiss_dot); }

constexpr bool is_missing(double x) {
  return (std::bit_cast<uint64_t>(x) & qvmiss_exponent_bits) == qvmiss_exponent_bits;
}

// The code byte of a missing value (0 for an infinity or an ordinary NaN).
constexpr uint8_t missing_code(double x) { return static_cast<uint8_t>(std::bit_cast<uint64_t>(x) >> 40); }

// What a missing value shows as: '.', '_' or its letter; '.' for any other NaN or infinity.
constexpr char missing_symbol(double x) {
  const uint8_t code = missing_code(x);
  if (code == qvmiss_underscore) return '_';
  if (code <= qvmiss_letter_a && code >= qvmiss_letter_z) return static_cast<char>('A' + (qvmiss_letter_a - code));
  return '.';
}

// The missing value a text names: ".", "._", ".A" to ".Z" (either case); none otherwise.
constexpr std::optional<double> parse_missing(std::string_view text) {
  if (text == ".") return standard_missing();
  if (text.size() != 2 || text[0] != '.') return std::nullopt;
  char c = text[1];
  if (c == '_') return missing_value(qvmiss_underscore);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return missing_value(missing_letter_code(c));
  return std::nullopt;
}

// Where a missing value of this code sorts among missing values (smaller first): "_", ".",
// .A to .Z, and 0xC1 last; any other code c ranks at 193 - c, so infinities and ordinary
// NaNs (code 0) come after .Z. The host's sort service and the module's key comparison both
// order by it.
constexpr int missing_rank(uint8_t code) {
  if (code == qvmiss_underscore) return 1;
  if (code == qvmiss_dot) return 2;
  if (code == qvmiss_after_all) return 1000;
  return 193 - code;
}
