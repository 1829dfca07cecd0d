// Reading the JSON files that describe data sets and formats, and taking JSON trees apart.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace zuv {

// Parses the file into *doc; false with the parser's reason in *why when it is no valid JSON
// or holds no object.
bool read_json_object(const std::filesystem::path &path, nlohmann::json *doc, std::string *why);

// Empties a JSON value from its leaves up, so that destroying it takes no memory: the library's
// destructor asks for a stack while a value has children, and a destructor that cannot have it
// ends the process. Call it on a tree before it goes.
template <typename Json>
void dismantle_json(Json &j) noexcept {
  if (!j.is_structured()) return;
  for (auto &child : j) dismantle_json(child);
  j.clear();
}

// Dismantles a tree when it goes out of scope, however it goes.
template <typename Json>
struct JsonDismantler {
  Json &tree;
  ~JsonDismantler() { dismantle_json(tree); }
};

}  // namespace zuv
