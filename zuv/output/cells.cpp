/*
 * Turns cell contents into output text: missing numbers become symbols, and raw bytes are trimmed,
 * made valid UTF-8 or measured in code points.
 */
#include "zuv/output/cells.h"

namespace zuv {
std::string missing_json_text(double value) {
  const char symbol = missing_symbol(value);
  if (symbol == '.' || symbol == '_') return std::string(1, symbol);
  return std::string(".") + symbol;
}

std::string missing_display_text(double value) {
  const char symbol = missing_symbol(value);
  return symbol == '_' ? std::string() : std::string(1, symbol);
}

std::string right_trimmed(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return std::string(text.substr(0, end));
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min = 0x10000;
    }
    // len is still 0 for a stray continuation byte or one from 0xF8 up; a sequence cut short by
    // the end of the text fails too.
    bool ok = len > 0 && i + len <= text.size();
    // Keeps the payload bits of the lead byte: for 0xE2, len is 3 and the mask 0x0F, which leaves
    // 2.
    uint32_t cp = len == 1 ? c : (c & (0x7F >> len));
    for (size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8 either.
    ok = ok && (len == 1 || cp >= min) && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
    if (ok) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      // Skips one byte only, so a good character after a broken lead survives: C3 41 gives U+FFFD,
      // then A.
      ++i;
    }
  }
  return out;
}

size_t display_width(std::string_view text) {
  size_t n = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace zuv
