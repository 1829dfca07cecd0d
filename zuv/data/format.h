// Formats: how a value shows as text in a given width. One engine serves every path that
// formats a data-set value (record maps, qvgetfmt, bound format objects, qvnumtext), so a
// value, a format and a width always give the same bytes.
//
//   BESTw.   numbers in at most w characters with as many significant digits as fit
//            (w 1 to 32, default 12): best_fit of number_fit.h, the rule table cells share.
//   w.d      numbers with d decimals (w 1 to 32, d 0 to 31); BESTw. when the value does not
//            fit. The name of this format is F.
//   $w.      character values: the first w bytes, left-aligned.
//   NAMEw.   a value-label format of the library's formats.json (NAME for numbers, $NAME for
//            character values): the value's label, left-aligned; a value without a label
//            shows as BESTw. or $w. would show it. The default width is the longest label.
// Numbers are right-aligned. A missing value shows as ".", "_" or its letter, unless a
// value-label format gives it a label.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zuv {

// A value-label format of a library.
struct ValueLabels {
  std::string name;  // upper case; $ first for character values
  bool character = false;
  std::map<uint64_t, std::string> numbers;   // by the bits of the value (missing values too)
  std::map<std::string, std::string> texts;  // by the value without trailing blanks
  int32_t width = 1;                         // the longest label
};

// The value-label formats of one library (its formats.json), by upper-case name.
class FormatLibrary {
 public:
  // Reads formats.json of the folder when there is one; false with the reason in *why.
  bool load(const std::string &folder, std::string *why);
  const ValueLabels *find(std::string_view name) const;

 private:
  std::map<std::string, std::unique_ptr<ValueLabels>> formats_;
};

enum class FormatKind { best, fixed, character, labels };

struct FormatSpec {
  FormatKind kind = FormatKind::best;
  std::string name;   // upper case: BEST, F, $ or the value-label format's name
  int32_t width = 0;  // as given; 0 when the text gives none
  int32_t decimals = 0;
  const ValueLabels *labels = nullptr;

  int32_t default_width(int32_t length) const;  // the width to use when none is given
  std::string text() const;                     // as it is written, as in BEST12.
};

// Reads a format text such as "BEST12.", "8.2", "$20." or "YESNO." for a numeric or a
// character variable of the given storage length; none, with the reason in *why, when it
// is not a format the variable can use.
std::optional<FormatSpec> parse_format(std::string_view text, bool numeric, const FormatLibrary *library,
                                       std::string *why);

// The default format of a variable without one: BEST12. or $length.
FormatSpec default_format(bool numeric, int32_t length);

// The text of a value in exactly width bytes (none when width < 1). A character value is
// given as bytes; decimals apply to w.d only.
std::string format_number(const FormatSpec &format, double value, int32_t width, int32_t decimals);
std::string format_text(const FormatSpec &format, std::string_view value, int32_t width);

// w.d on its own, without padding: BESTw. when the decimals do not fit.
std::string fixed_text(double value, int32_t width, int32_t decimals);

}  // namespace zuv
