// The logistic fit: one weighted fit of 100,000 observations and 20 columns in memory, with
// the optimiser and the kernels as the propensity-score fit uses them; and the fit inside the
// whole step of bench/whole_step.sh at 1,000,000 rows, without and with greedy matching on one and on four processors,
// each phase of the step timed apart with the peak memory it reached.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "analysis/phases.h"
#include "frame/procedure.h"
#include "tests/support/logistic_fit.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/loader.h"
#include "zuv/runtime/step.h"

extern "C" qvimageinfo *mcn_main(qvhost *host, void *module_handle);
extern "C" int32_t qvvercn1(void *buffer);

namespace {

quarnel_test::LogitData simulated(int32_t rows, int32_t k) {
  quarnel_test::LogitData d;
  d.k = k;
  std::mt19937_64 rng(12);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int32_t i = 0; i < rows; ++i) {
    double eta = -0.3;
    d.x.push_back(1.0);
    for (int32_t j = 1; j < k; ++j) {
      const double v = normal(rng);
      d.x.push_back(v);
      eta += (j % 2 ? 0.2 : -0.15) * v;
    }
    d.y.push_back(unit(rng) < 1.0 / (1.0 + std::exp(-eta)) ? 1.0 : 0.0);
    d.w.push_back(0.5 + unit(rng));
  }
  return d;
}

void BM_logistic_fit(benchmark::State &state) {
  const quarnel_test::LogitData data = simulated(100000, 20);
  quarnel_test::LogitFit fit(data);
  int32_t rc = -1;
  for (auto _ : state) {
    rc = fit.run();
    benchmark::DoNotOptimize(fit.parm().data());
  }
  state.counters["result"] = rc;
  state.counters["iterations"] = fit.iterations();
  state.counters["passes"] = fit.passes();
}
BENCHMARK(BM_logistic_fit)->Unit(benchmark::kMillisecond);

// ---- the whole step ----------------------------------------------------------------------

zuv::Host *g_host = nullptr;
constexpr int64_t kStepRows = 1000000;
double g_csv_bytes = 1;

// The model of bench/gen_step_data.py: nine numeric covariates (one on another scale) and a
// three-level CLASS covariate.
void write_step_csv(const std::string &path, int64_t rows) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  std::fputs("id,treat,x1,x2,x3,x4,x5,x6,x7,x8,x9,g\n", f);
  std::mt19937_64 rng(20261215);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double beta[9] = {0.4, -0.3, 0.25, 0.0, 0.15, -0.2, 0.1, 0.05, -0.1};
  const double shift[3] = {0.0, 0.3, -0.4};
  for (int64_t i = 0; i < rows; ++i) {
    double x[9];
    for (double &v : x) v = normal(rng);
    x[3] = unit(rng) * 50;
    const int g = static_cast<int>(rng() % 3);
    double eta = -0.5 + 0.01 * x[3] + shift[g];
    for (int j = 0; j < 9; ++j) eta += beta[j] * x[j];
    const int t = unit(rng) < 1 / (1 + std::exp(-eta)) ? 1 : 0;
    std::fprintf(f, "%lld,%d", static_cast<long long>(i + 1), t);
    for (double v : x) std::fprintf(f, ",%.6f", v);
    std::fprintf(f, ",%c\n", "abc"[g]);
  }
  std::fclose(f);
}

// The high-water mark of resident memory, in MB (0 where the kernel does not say).
double peak_mb() {
  double kb = 0;
  if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atof(line + 6);
    }
    std::fclose(f);
  }
  return kb / 1024;
}

// The peak before the last reset, so that the step's peak survives its phases' resets.
double g_seen_mb = 0;

// The peak from here on: the kernel's high-water mark is set back to what the process holds.
void reset_peak() {
  g_seen_mb = std::max(g_seen_mb, peak_mb());
  if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// Each phase of interest timed inside the step, with the peak memory it reached; the rest runs
// as it is.
struct PhaseTime {
  const char *name;
  double seconds = 0, mb = 0;
};
enum { kRead, kLevelize, kFit, kScores, kRegion, kSortByPs, kSplit, kMatch, kBalance, kSortByObs, kOutdata, kPhases };
PhaseTime g_phase[kPhases] = {{"read"},  {"levelize"}, {"fit"},     {"scores"},   {"region"}, {"sortps"},
                              {"split"}, {"match"},    {"balance"}, {"sortback"}, {"outdata"}};
int32_t g_passes = 0;

template <int P, auto Member, typename... Args>
int32_t timed(qrn_state *s, Args... args) {
  reset_peak();
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t rc = (qrn_phases_real.*Member)(s, args...);
  g_phase[P].seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  g_phase[P].mb = std::max(g_phase[P].mb, peak_mb());
  if (P == kFit) g_passes = s->group.scores.fit_passes;
  return rc;
}

// Seconds and peak resident MB per phase of the step (the read phase is the group's pass over
// the data set; the data set's own read from the CSV file is in "step"), without and with
// greedy matching, on one and on four processors (CPUCOUNT), and the step's own peak against the CSV file's size;
// passes are the fit's over QRNLREG.
void BM_fit_in_whole_step(benchmark::State &state) {
  const bool matched = state.range(0) != 0;
  std::string why;
  g_host->session().set_option("CPUCOUNT", std::to_string(state.range(1)), &why);
  qrn_phasetab table = qrn_phases_real;
  table.read_data = timed<kRead, &qrn_phasetab::read_data>;
  table.levelize = timed<kLevelize, &qrn_phasetab::levelize>;
  table.fit_psmodel = timed<kFit, &qrn_phasetab::fit_psmodel>;
  table.compute_scores = timed<kScores, &qrn_phasetab::compute_scores>;
  table.find_region = timed<kRegion, &qrn_phasetab::find_region>;
  table.sort_by_ps = timed<kSortByPs, &qrn_phasetab::sort_by_ps>;
  table.split_groups = timed<kSplit, &qrn_phasetab::split_groups>;
  table.match = timed<kMatch, &qrn_phasetab::match>;
  table.matched_balance = timed<kBalance, &qrn_phasetab::matched_balance>;
  table.sort_by_obs = timed<kSortByObs, &qrn_phasetab::sort_by_obs>;
  table.write_outdata = timed<kOutdata, &qrn_phasetab::write_outdata, int32_t, int32_t>;
  qrn_phases = &table;
  const std::string text = std::string(
                               "proc quarnel data=bench.d region=allobs;\n"
                               "  class treat g;\n"
                               "  psmodel treat(treated='1') = x1 x2 x3 x4 x5 x6 x7 x8 x9 g;\n") +
                           (matched ? "  match method=greedy(k=1) distance=lps caliper=0.2;\n" : "") +
                           "  output out=work.o ps=ps lps=lps atewgt=w;\n";
  for (PhaseTime &p : g_phase) p.seconds = p.mb = 0;
  double step_seconds = 0, step_mb = 0;
  int index = 0;
  for (auto _ : state) {
    zuv::Step step(++index, "QUARNEL", text, 1);
    const auto t0 = std::chrono::steady_clock::now();
    reset_peak();
    g_seen_mb = 0;
    g_host->run_step(step, std::function<void()>(qrn_main));
    step_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    step_mb = std::max({step_mb, g_seen_mb, peak_mb()});
    if (step.failed()) {
      for (const zuv::MessageRecord &m : step.messages()) std::fprintf(stderr, "%s\n", m.text.c_str());
      state.SkipWithError("the step failed");
    }
  }
  qrn_phases = &qrn_phases_real;
  const double n = static_cast<double>(state.iterations());
  state.counters["step_s"] = step_seconds / n;
  for (const PhaseTime &p : g_phase) {
    if (p.seconds == 0) continue;  // a phase the step did not run
    state.counters[std::string(p.name) + "_s"] = p.seconds / n;
    state.counters[std::string(p.name) + "_MB"] = p.mb;
  }
  state.counters["passes"] = g_passes;
  state.counters["step_MB"] = step_mb;
  state.counters["step_per_csv"] = step_mb * 1024 * 1024 / g_csv_bytes;
}
BENCHMARK(BM_fit_in_whole_step)
    ->ArgNames({"match", "cpus"})
    ->ArgsProduct({{0, 1}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  zuv::Host host;
  host.log().set_echo(false);
  zuv::attach_module(host, mcn_main, qvvercn1, nullptr);
  std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-bench-XXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  std::filesystem::create_directory(folder + "/work");
  write_step_csv(folder + "/d.csv", kStepRows);
  g_csv_bytes = static_cast<double>(std::filesystem::file_size(folder + "/d.csv"));
  host.session().set_library("BENCH", folder);
  host.session().set_library("WORK", folder + "/work");
  g_host = &host;
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  benchmark::Shutdown();
  return 0;
}
