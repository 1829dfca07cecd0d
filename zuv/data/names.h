// Names of variables, data-set members, libraries and formats: letters, digits and
// underscores, not starting with a digit. Such a name can never be a path.
#pragma once

#include <string>
#include <string_view>

namespace zuv {

inline constexpr size_t kMaxNameLength = 32;  // variables, members, formats
inline constexpr size_t kMaxLibraryLength = 8;

bool is_valid_name(std::string_view name, size_t max_length = kMaxNameLength);
// Why the text is no library name ("'my lib' is not a library name: ..."); empty when it is one.
std::string library_name_problem(std::string_view name);
std::string upper_ascii(std::string_view text);
bool same_name(std::string_view a, std::string_view b);  // without regard to letter case

// Makes the blank-padded text (to its first NUL, at most length bytes) a valid name in place:
// characters other than letters, digits and underscores become underscores, as does a leading
// digit; an empty text becomes "_". True when something changed.
bool repair_name(char *text, size_t length);
// The same rule for a name of a data file, cut to max_length first: "pooled.stratum" gives
// "pooled_stratum".
std::string repaired_name(std::string_view name, size_t max_length = kMaxNameLength);

}  // namespace zuv
