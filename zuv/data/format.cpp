/*
 * Reads format texts such as 8.2 or BEST12., loads a library's value labels from formats.json, and
 * writes values as text of a given width. parse_format yields a FormatSpec that may point into a
 * FormatLibrary filled by load, and format_number and format_text then apply it. Labels are found
 * only because loading and lookup bring their keys to the same form: upper case for format names,
 * label_key for numbers, trim_right for texts.
 */
#include "zuv/data/format.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "zuv/data/json_file.h"
#include "zuv/data/names.h"
#include "zuv/data/number_fit.h"
#include "zuv/data/number_text.h"
#include "zuv/runtime/paths.h"

namespace zuv {
namespace {

constexpr int32_t kMaxNumberWidth = 32;
// Also the limit for label formats on numeric variables, and the cap on the width taken from a
// label.
constexpr int32_t kMaxTextWidth = 32767;

// Width must not be negative, as it is cast to an unsigned size; the callers return early below 1.
// A longer text loses its end.
std::string right_aligned(const std::string &s, int32_t width) {
  if (static_cast<int32_t>(s.size()) >= width) return s.substr(0, static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

// The result has exactly width bytes: a shorter text is filled with blanks, a longer one is cut.
std::string left_aligned(std::string_view s, int32_t width) {
  std::string out(s.substr(0, std::min(s.size(), static_cast<size_t>(width))));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

// Makes a map key from the bits of a number. Values that count as equal must first get equal bits:
// a missing value is rebuilt from its code, and negative zero, which compares equal to 0.0 but
// differs in its sign bit, becomes plain zero.
uint64_t label_key(double v) {
  if (is_missing(v)) {
    v = missing_value(missing_code(v));
  } else if (v == 0.0) {
    v = 0.0;
  }
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Trailing blanks do not count when texts are matched, so a value padded to its variable's length
// still finds its label.
std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string fixed_text(double x, int32_t width, int32_t decimals) {
  if (width < 1) return std::string();
  if (is_missing(x)) return best_fit(x, width);
  const std::string s = fixed_decimals(x, decimals);
  // When the decimals do not fit, best_fit chooses the text: 1234.5 with width 5 and 2 decimals
  // would need the 7 characters of 1234.50.
  return static_cast<int32_t>(s.size()) <= width ? s : best_fit(x, width);
}

// The width and decimals passed in are used, not those in the format. A number without a label
// falls through to best_fit and is right aligned, while labels are left aligned.
std::string format_number(const FormatSpec &format, double value, int32_t width, int32_t decimals) {
  if (width < 1) return std::string();
  if (format.kind == FormatKind::labels && format.labels != nullptr && !format.labels->character) {
    auto it = format.labels->numbers.find(label_key(value));
    if (it != format.labels->numbers.end()) return left_aligned(it->second, width);
  }
  if (format.kind == FormatKind::fixed) return right_aligned(fixed_text(value, width, decimals), width);
  return right_aligned(best_fit(value, width), width);
}

std::string format_text(const FormatSpec &format, std::string_view value, int32_t width) {
  if (width < 1) return std::string();
  if (format.kind == FormatKind::labels && format.labels != nullptr && format.labels->character) {
    // Trimming serves the lookup alone; a value without a label is written from its untrimmed
    // text.
    auto it = format.labels->texts.find(std::string(trim_right(value)));
    if (it != format.labels->texts.end()) return left_aligned(it->second, width);
  }
  return left_aligned(value, width);
}

int32_t FormatSpec::default_width(int32_t length) const {
  // A width of 0 means that the format was written without one; then the kind decides, and a label
  // format takes the width of its longest label.
  if (width > 0) return width;
  switch (kind) {
    case FormatKind::best: return 12;
    case FormatKind::fixed: return 12;
    case FormatKind::character: return std::max(length, 1);
    case FormatKind::labels: return labels != nullptr ? labels->width : 1;
  }
  return 12;
}

std::string FormatSpec::text() const {
  // F is left out of the text, so width 8 with 2 decimals reads 8.2, while BEST with width 12
  // reads BEST12. with its period.
  std::string s = name == "F" ? std::string() : name;
  if (width > 0) s += std::to_string(width);
  s += '.';
  if (kind == FormatKind::fixed && decimals > 0) s += std::to_string(decimals);
  return s;
}

FormatSpec default_format(bool numeric, int32_t length) {
  FormatSpec f;
  if (numeric) {
    f.kind = FormatKind::best;
    f.name = "BEST";
    f.width = 12;
  } else {
    f.kind = FormatKind::character;
    f.name = "$";
    f.width = std::max(length, 1);
  }
  return f;
}

// Splits the text at its last period, then takes the digits that end the first part as the width.
// 8.2 has no name, width 8 and 2 decimals; $sex3. becomes the label format $SEX with width 3. The
// kind is settled next, and the checks that depend on it follow.
std::optional<FormatSpec> parse_format(std::string_view text, bool numeric, const FormatLibrary *library,
                                       std::string *why) {
  auto fail = [&](const std::string &reason) -> std::optional<FormatSpec> {
    if (why) *why = "'" + std::string(text) + "' " + reason;
    return std::nullopt;
  };
  const std::string t = upper_ascii(text);
  const size_t dot = t.rfind('.');
  if (dot == std::string::npos) return fail("is not a format: a format ends with a period, as in BEST12.");
  std::string before = t.substr(0, dot), after = t.substr(dot + 1);
  const bool dollar = !before.empty() && before[0] == '$';
  if (dollar) before.erase(0, 1);
  size_t name_end = before.size();
  while (name_end > 0 && before[name_end - 1] >= '0' && before[name_end - 1] <= '9') --name_end;
  const std::string name = before.substr(0, name_end), digits = before.substr(name_end);
  if (!name.empty() && !is_valid_name(name)) return fail("is not a format name");
  for (char c : after) {
    if (c < '0' || c > '9') return fail("has decimals that are not a number");
  }
  // With nothing but digits left, at most five and two of them, std::stoi below can neither fail
  // nor overflow.
  if (digits.size() > 5 || after.size() > 2) return fail("has too large a width or too many decimals");
  FormatSpec f;
  f.width = digits.empty() ? 0 : std::stoi(digits);
  f.decimals = after.empty() ? 0 : std::stoi(after);
  if (dollar && name.empty()) {
    f.kind = FormatKind::character;
    f.name = "$";
  } else if (!dollar && (name.empty() || name == "F")) {
    f.kind = FormatKind::fixed;
    f.name = "F";
    if (f.width < 1) return fail("needs a width");
  } else if (!dollar && name == "BEST") {
    f.kind = FormatKind::best;
    f.name = "BEST";
  } else {
    f.kind = FormatKind::labels;
    f.name = (dollar ? "$" : "") + name;
    // The FormatSpec keeps a plain pointer into the library, which therefore has to outlive each
    // format parsed with it.
    f.labels = library != nullptr ? library->find(f.name) : nullptr;
    if (f.labels == nullptr) return fail("is not a format of the library's formats.json");
  }
  // Even a zero counts as decimals here, so BEST12.0 is refused.
  if (!after.empty() && f.kind != FormatKind::fixed) return fail("takes no decimals");
  const bool character = f.kind == FormatKind::character || (f.labels != nullptr && f.labels->character);
  if (character && numeric) return fail("is a character format and the variable is numeric");
  if (!character && !numeric) return fail("is a numeric format and the variable is character");
  const int32_t most = character || f.kind == FormatKind::labels ? kMaxTextWidth : kMaxNumberWidth;
  if (f.width > most) return fail("is wider than " + std::to_string(most));
  // The period needs a place too: 5.4 passes and 5.5 does not.
  if (f.kind == FormatKind::fixed && f.decimals >= f.width) return fail("has no room for its decimals");
  return f;
}

// Names are stored in upper case, with the $ for character formats, so a caller has to pass the $
// as well.
const ValueLabels *FormatLibrary::find(std::string_view name) const {
  auto it = formats_.find(upper_ascii(name));
  return it == formats_.end() ? nullptr : it->second.get();
}

// A folder without formats.json is no error and leaves the library empty. After a failure the
// formats read before the faulty one remain, so false means the library should not be used.
bool FormatLibrary::load(const std::string &folder, std::string *why) {
  const std::filesystem::path path = std::filesystem::path(folder) / "formats.json";
  auto fail = [&](const std::string &reason) {
    if (why) *why = path.string() + ": " + reason;
    return false;
  };
  bool present = false;
  const std::string problem = optional_file_problem(path.string(), &present);
  if (!problem.empty()) return fail(problem);
  if (!present) return true;
  nlohmann::json doc;
  std::string reason;
  if (!read_json_object(path, &doc, &reason)) return fail(reason);
  for (auto &[key, values] : doc.items()) {
    auto labels = std::make_unique<ValueLabels>();
    labels->character = !key.empty() && key[0] == '$';
    const std::string bare = labels->character ? key.substr(1) : key;
    const std::string upper = upper_ascii(bare);
    // parse_format would take a closing digit for the width, reading AGE2. as AGE with width 2,
    // and it handles BEST and F itself before it looks for labels.
    if (!is_valid_name(bare) || (bare.back() >= '0' && bare.back() <= '9') || upper == "BEST" || upper == "F") {
      return fail("'" + key + "' cannot name a format: letters, digits and underscores, not ending in a digit");
    }
    labels->name = (labels->character ? "$" : "") + upper;
    if (!values.is_object()) return fail("format " + key + " must map values to labels");
    for (auto &[value, label] : values.items()) {
      if (!label.is_string()) return fail("format " + key + ": the label of '" + value + "' is not a text");
      const std::string text = label.get<std::string>();
      labels->width =
          std::max<int32_t>(labels->width, static_cast<int32_t>(std::min<size_t>(text.size(), kMaxTextWidth)));
      if (labels->character) {
        labels->texts[std::string(trim_right(value))] = text;
      } else {
        auto number = parse_numeric(value);
        if (!number) return fail("format " + key + ": '" + value + "' is not a number or missing value");
        // Values that come to the same key, such as 1 and 1.0, share one entry, and the label
        // handled later replaces the earlier.
        labels->numbers[label_key(*number)] = text;
      }
    }
    // The name is in upper case by now, so sex and SEX in one file clash here.
    if (!formats_.emplace(labels->name, std::move(labels)).second) return fail("format " + key + " is given twice");
  }
  return true;
}

}  // namespace zuv
