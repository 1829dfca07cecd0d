/*
 * Checks, compares and repairs names with plain ASCII range tests that ignore the locale, so bytes
 * above 127 never count as letters. Checking and both repairs keep one rule: a digit may stand
 * anywhere but first.
 */
#include "zuv/data/names.h"

namespace zuv {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// Whether c can stand at position i of a name.
bool fits_name(char c, size_t i) { return is_letter(c) || (i > 0 && is_digit(c)); }

}  // namespace

bool is_valid_name(std::string_view name, size_t max_length) {
  if (name.empty() || name.size() > max_length || !is_letter(name[0])) return false;
  for (char c : name) {
    if (!is_letter(c) && !is_digit(c)) return false;
  }
  return true;
}

std::string library_name_problem(std::string_view name) {
  if (is_valid_name(name, kMaxLibraryLength)) return std::string();
  return "'" + std::string(name) +
         "' is not a library name: up to 8 letters, digits and underscores, not starting with a digit";
}

std::string upper_ascii(std::string_view text) {
  std::string s(text);
  for (char &c : s) c = up(c);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

bool repair_name(char *text, size_t length) {
  if (text == nullptr || length == 0) return false;
  size_t n = 0;
  while (n < length && text[n] != 0) ++n;
  while (n > 0 && text[n - 1] == ' ') --n;
  // Only one byte is written, which the length check above guarantees exists.
  if (n == 0) {
    text[0] = '_';
    return true;
  }
  bool changed = false;
  for (size_t i = 0; i < n; ++i) {
    // Replacing rather than inserting keeps the length, so the text never outgrows its buffer:
    // "1st" becomes "_st".
    if (!fits_name(text[i], i)) text[i] = '_', changed = true;
  }
  return changed;
}

// Different names can come out equal: "a.b" and "a-b" both give "a_b", so uniqueness is left to
// the caller.
std::string repaired_name(std::string_view name, size_t max_length) {
  std::string s(name.substr(0, max_length));
  if (s.empty()) return "_";
  for (size_t i = 0; i < s.size(); ++i) {
    if (!fits_name(s[i], i)) s[i] = '_';
  }
  return s;
}

}  // namespace zuv
