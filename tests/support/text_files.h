// Small helpers of the tests that look at what a run left: texts, files and the names in a
// folder.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zuv::test {

inline bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// How many times the part occurs in the text (a log, a listing, a report), without overlaps.
inline int count_of(const std::string &text, const std::string &part) {
  int n = 0;
  const size_t step = part.empty() ? 1 : part.size();
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + step)) ++n;
  return n;
}

// The number that follows the first `label` in the text (blanks between); NaN when the label
// is not there or no number follows it.
inline double number_after(const std::string &text, const std::string &label) {
  const size_t at = text.find(label);
  double value = std::nan("");
  if (at != std::string::npos) std::istringstream(text.substr(at + label.size())) >> value;
  return value;
}

// The whole file; empty when there is none.
inline std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The hidden files of a folder that a run made for itself and should have removed: all but the
// library's lock, which stays.
inline std::vector<std::string> left_behind(const std::filesystem::path &folder) {
  std::vector<std::string> out;
  for (const auto &e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.' && name != ".zuv.lock") out.push_back(name);
  }
  return out;
}

}  // namespace zuv::test
