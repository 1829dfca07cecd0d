// Helpers of the data-set tests: a host with the fixture libraries and a fresh WORK folder.
#pragma once

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/data.h"
#include "tests/support/test_host.h"
#include "zuv/data/datasets.h"

namespace zuv::test {

// A folder of its own under the system's temporary folder, removed at the end.
struct TempFolder {
  std::string path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-data-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string &name) const { return path + "/" + name; }
  void write(const std::string &name, const std::string &text) const { std::ofstream(file(name)) << text; }
  std::string read(const std::string &name) const {
    std::ifstream in(file(name));
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// STUDY holds the fixture data sets, BAD the malformed ones; WORK is fresh for each host.
struct DataHost : TestHost {
  TempFolder work;
  DataHost() {
    session().set_library("STUDY", source_path("tests/fixtures/data"));
    session().set_library("BAD", source_path("tests/fixtures/data/bad"));
    session().set_library("WORK", work.path);
  }
};

inline Dataset *open_or_fail(const char *library, const char *member) {
  std::string why;
  Dataset *ds = data::open_input(library, member, &why);
  if (ds == nullptr) ADD_FAILURE() << library << "." << member << ": " << why;
  return ds;
}

inline std::string blank_trimmed(const char *text, size_t n) {
  std::string s(text, n);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace zuv::test
