/*
 * Runs whole steps for the analysis tests and lets a test look inside one. A PhaseProbe copies the
 * real phase table, swaps one entry for call_probe and points qrn_phases at the copy, so the step
 * reaches the test's function through current_probe. The destructor restores both, so a probe has
 * to live until the step has run.
 */
#include "tests/analysis/analysis_fixture.h"
#include "zuv/runtime/session.h"

#include <cstring>
#include <fstream>

#include "base/services.h"

namespace analysis_test {

namespace {
// The table entry is a plain function that finds the test's callable here, so a second probe alive
// at the same time would replace the first one's.
std::function<int32_t(qrn_state *)> current_probe;
int32_t call_probe(qrn_state *state) { return current_probe(state); }
}  // namespace

AnalysisHost::AnalysisHost() {
  session().set_library("WORK", work);
  session().set_library("STUDY", zuv::test::source_path("examples/data"));
}

void AnalysisHost::write(const std::string &member, const std::string &csv) {
  std::ofstream(work + "/" + member + ".csv") << csv;
}

std::string message_list(const zuv::Step &step) {
  std::string out;
  for (const zuv::MessageRecord &m : step.messages()) {
    if (!m.catalog) continue;
    const std::string item =
        *m.catalog == 1049 ? std::to_string(m.number) : std::to_string(*m.catalog) + "/" + std::to_string(m.number);
    out += (out.empty() ? "" : " ") + item;
  }
  return out;
}

PhaseProbe::PhaseProbe(Phase phase, std::function<int32_t(qrn_state *)> probe) : table_(qrn_phases_real) {
  current_probe = std::move(probe);
  switch (phase) {
    case Phase::levelize: table_.levelize = call_probe; break;
    case Phase::fit_psmodel: table_.fit_psmodel = call_probe; break;
    case Phase::compute_scores: table_.compute_scores = call_probe; break;
  }
  qrn_phases = &table_;
}

PhaseProbe::~PhaseProbe() {
  qrn_phases = &qrn_phases_real;
  current_probe = nullptr;
}

std::vector<std::vector<uint8_t>> read_records(qrn_state *state, int32_t file, int32_t count, uint32_t length) {
  std::vector<std::vector<uint8_t>> out;
  qvufreset(state->work.uf[file], 0);
  for (int32_t i = 0; i < count; ++i) {
    std::vector<uint8_t> r(length);
    // A failed read ends the list early, so the caller has to check the number of records it got.
    if (qvufread(state->work.uf[file], r.data(), static_cast<int32_t>(length)) != 0) break;
    out.push_back(std::move(r));
  }
  return out;
}

double slot(const std::vector<uint8_t> &record, uint32_t offset) {
  double v;
  std::memcpy(&v, record.data() + offset, 8);
  return v;
}

}  // namespace analysis_test
