/*
 * Loads a JSON file and turns the parser's exceptions into a false result; a file that cannot be
 * opened fails as empty input.
 */
#include "zuv/data/json_file.h"

#include <fstream>

namespace zuv {

bool read_json_object(const std::filesystem::path &path, nlohmann::json *doc, std::string *why) {
  try {
    std::ifstream in(path);
    *doc = nlohmann::json::parse(in);
  } catch (const std::exception &e) {
    *why = e.what();
    return false;
  }
  if (!doc->is_object()) {
    *why = "the file must hold an object";
    return false;
  }
  return true;
}

}  // namespace zuv
