#include "zuv/data/csv_split.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zuv {

// From the first quote on, eight bytes at a time: a byte of x is zero exactly where the text holds a quote, and the
// sum sets the high bit of every byte that is not zero.
size_t count_quotes(std::string_view text) {
  constexpr uint64_t kQuotes = 0x2222222222222222, kLow7 = 0x7F7F7F7F7F7F7F7F;
  const char *end = text.data() + text.size();
  // Most texts hold no quote, which memchr finds fastest.
  const char *p = static_cast<const char *>(std::memchr(text.data(), '"', text.size()));
  if (p == nullptr) return 0;
  size_t n = 0;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t x = word ^ kQuotes;
    n += static_cast<size_t>(__builtin_popcountll(~(((x & kLow7) + kLow7) | x) & ~kLow7));
  }
  for (; p < end; ++p) n += *p == '"';
  return n;
}

size_t next_record_start(std::string_view text, size_t from, bool quoted) {
  const char *p = text.data() + std::min(from, text.size()), *end = text.data() + text.size();
  while (p < end) {
    if (!quoted) {
      // Outside quotes the next line end is the answer, unless a quote comes first.
      const void *eol = std::memchr(p, '\n', static_cast<size_t>(end - p));
      const char *stop = eol == nullptr ? end : static_cast<const char *>(eol);
      const void *quote = std::memchr(p, '"', static_cast<size_t>(stop - p));
      if (quote == nullptr) return eol == nullptr ? text.size() : static_cast<size_t>(stop - text.data()) + 1;
      p = static_cast<const char *>(quote) + 1;
      quoted = true;
    } else {
      const void *quote = std::memchr(p, '"', static_cast<size_t>(end - p));
      if (quote == nullptr) return text.size();
      p = static_cast<const char *>(quote) + 1;
      quoted = false;
    }
  }
  return text.size();
}

size_t last_record_end(std::string_view text, bool quoted) {
  if (!quoted && std::memchr(text.data(), '"', text.size()) == nullptr) {
    const void *last = memrchr(text.data(), '\n', text.size());
    return last == nullptr ? 0 : static_cast<size_t>(static_cast<const char *>(last) - text.data()) + 1;
  }
  for (size_t p = text.size(); p > 0; --p) {
    const char c = text[p - 1];
    if (c == '"')
      quoted = !quoted;
    else if (c == '\n' && !quoted)
      return p;
  }
  return 0;
}

}  // namespace zuv
