// Whole steps of the procedure for the analysis phases: library WORK is a fresh folder of the
// host's own (tests write their data sets there), STUDY holds the example data; a phase of
// the table can be replaced by a probe that looks at the state and the work files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/phases.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_host.h"
#include "zuv/runtime/step.h"

namespace analysis_test {

struct AnalysisHost : zuv::test::TestHost {
  AnalysisHost();
  void write(const std::string &member, const std::string &csv);  // WORK.member
  zuv::test::TempFolder work_folder{"quarnel-analysis"};
  const std::string &work = work_folder.path();
};

// The messages of a step in order: catalogue 1049 by number, others as CAT/NUMBER.
std::string message_list(const zuv::Step &step);

// While alive, the loop runs the real phases except the one named, which calls probe; the
// probe's result is the phase's.
enum class Phase { levelize, fit_psmodel, compute_scores };
class PhaseProbe {
 public:
  PhaseProbe(Phase phase, std::function<int32_t(qrn_state *)> probe);
  ~PhaseProbe();

 private:
  qrn_phasetab table_;
};

// The records of a work file: count records of length bytes from the first.
std::vector<std::vector<uint8_t>> read_records(qrn_state *state, int32_t file, int32_t count, uint32_t length);
double slot(const std::vector<uint8_t> &record, uint32_t offset);

}  // namespace analysis_test
