// Helpers of the data-set tests: a host with the fixture libraries and a fresh WORK folder.
#pragma once

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/data.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/session.h"

namespace zuv::test {

// STUDY holds the fixture data sets, BAD the malformed ones; WORK is fresh for each host.
struct DataHost : TestHost {
  TempFolder work{"quarnel-data"};
  DataHost() {
    session().set_library("STUDY", source_path("tests/fixtures/data"));
    session().set_library("BAD", source_path("tests/fixtures/data/bad"));
    session().set_library("WORK", work.path());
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
