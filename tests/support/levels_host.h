// A host whose library LEVELS holds the fixture data sets of levelization and design tests.
#pragma once

#include "tests/support/test_host.h"
#include "zuv/runtime/session.h"

namespace design_test {

struct LevelsLibraryHost : zuv::test::TestHost {
  LevelsLibraryHost() { session().set_library("LEVELS", zuv::test::source_path("tests/fixtures/levels")); }
};

}  // namespace design_test
