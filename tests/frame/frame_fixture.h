// A host for whole steps of the procedure: library FRAME holds the fixture data set
// FRAME.STUDY, and WORK is a fresh folder of its own that goes with the host.
//
// FRAME.STUDY, 12 observations, BY site (two groups): site id treat grp age educ x1 x2 c ps
// score logit w f i1-i6, where id, grp, c and i1 are character and treat is 0 or 1.
#pragma once

#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace frame_test {

struct FrameHost : zuv::test::TestHost {
  FrameHost();
  zuv::test::TempFolder work_folder{"quarnel-frame"};
  const std::string &work = work_folder.path();
};

// The messages of a step in order: catalogue 1049 by number, other catalogues as CAT/NUMBER,
// the host's own warnings and errors by name.
std::string message_list(const zuv::Step &step);

}  // namespace frame_test
