// Texts from the input quoted in messages: a long one is cut, so one bad line cannot fill the
// log with megabytes.
#pragma once

#include <string>
#include <string_view>

namespace zuv {

inline constexpr size_t kMaxQuotedText = 64;

// The text itself, or its first 64 bytes (never ending inside a UTF-8 sequence) followed by
// "... (N characters)".
inline std::string clip_text(std::string_view text) {
  if (text.size() <= kMaxQuotedText) return std::string(text);
  size_t cut = kMaxQuotedText;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " characters)";
}

// The text in single quotes, clipped.
inline std::string quoted_text(std::string_view text) { return "'" + clip_text(text) + "'"; }

}  // namespace zuv
