// Why a path the user named cannot be used, as a short text for a message; never throws.
#pragma once

#include <string>

namespace zuv {

// Empty when path is a folder that can be searched; else what is wrong ("it does not exist",
// "it is not a folder", "file name too long", "too many levels of symbolic links", ...).
std::string folder_problem(const std::string &path);

// Empty when path is a regular file that can be read; else what is wrong.
std::string readable_file_problem(const std::string &path);

// For a file that may be absent: empty when nothing is at path (*present false) or when it is
// a regular file that can be read (*present true); else what is wrong.
std::string optional_file_problem(const std::string &path, bool *present);

}  // namespace zuv
