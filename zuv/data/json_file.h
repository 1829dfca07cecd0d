// Reading the JSON files that describe data sets and formats.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace zuv {

// Parses the file into *doc; false with the parser's reason in *why when it is no valid JSON
// or holds no object.
bool read_json_object(const std::filesystem::path &path, nlohmann::json *doc, std::string *why);

}  // namespace zuv
