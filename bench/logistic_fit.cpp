// The logistic fit: one weighted fit of 100,000 observations and 20 columns in memory, with
// the optimiser and the kernels as the propensity-score fit uses them; and the fit inside the
// whole step of bench/whole_step.sh at 1,000,000 rows, each phase of the step timed apart.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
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

// Each phase of interest timed inside the step; the rest runs as it is.
struct PhaseTimes {
  double read = 0, levelize = 0, fit = 0, scores = 0, outdata = 0;
  int32_t passes = 0;
};
PhaseTimes g_times;

template <int32_t (*Phase)(qrn_state *)>
int32_t timed(qrn_state *s, double *into) {
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t rc = Phase(s);
  *into += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rc;
}
int32_t timed_read(qrn_state *s) { return timed<qrn_read_data>(s, &g_times.read); }
int32_t timed_levelize(qrn_state *s) { return timed<qrn_levelize>(s, &g_times.levelize); }
int32_t timed_fit(qrn_state *s) {
  const int32_t rc = timed<qrn_fit_psmodel>(s, &g_times.fit);
  g_times.passes = s->scores.fit_passes;
  return rc;
}
int32_t timed_scores(qrn_state *s) { return timed<qrn_compute_scores>(s, &g_times.scores); }
int32_t timed_outdata(qrn_state *s, int32_t matched, int32_t strata) {
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t rc = qrn_phases_real.write_outdata(s, matched, strata);
  g_times.outdata += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rc;
}

// Seconds per phase of the step (the read phase is the group's pass over the data set; the
// data set's own read from the CSV file is in "step"); passes are the fit's over QRNLREG.
void BM_fit_in_whole_step(benchmark::State &state) {
  qrn_phasetab table = qrn_phases_real;
  table.read_data = timed_read;
  table.levelize = timed_levelize;
  table.fit_psmodel = timed_fit;
  table.compute_scores = timed_scores;
  table.write_outdata = timed_outdata;
  qrn_phases = &table;
  const std::string text =
      "proc quarnel data=bench.d region=allobs;\n"
      "  class treat g;\n"
      "  psmodel treat(treated='1') = x1 x2 x3 x4 x5 x6 x7 x8 x9 g;\n"
      "  output out=work.o ps=ps lps=lps atewgt=w;\n";
  g_times = PhaseTimes{};
  double step_seconds = 0;
  int index = 0;
  for (auto _ : state) {
    zuv::Step step(++index, "QUARNEL", text, 1);
    const auto t0 = std::chrono::steady_clock::now();
    g_host->run_step(step, std::function<void()>(qrn_main));
    step_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (step.failed()) {
      for (const zuv::MessageRecord &m : step.messages()) std::fprintf(stderr, "%s\n", m.text.c_str());
      state.SkipWithError("the step failed");
    }
  }
  qrn_phases = &qrn_phases_real;
  const double n = static_cast<double>(state.iterations());
  state.counters["step_s"] = step_seconds / n;
  state.counters["read_s"] = g_times.read / n;
  state.counters["levelize_s"] = g_times.levelize / n;
  state.counters["fit_s"] = g_times.fit / n;
  state.counters["scores_s"] = g_times.scores / n;
  state.counters["outdata_s"] = g_times.outdata / n;
  state.counters["passes"] = g_times.passes;
}
BENCHMARK(BM_fit_in_whole_step)->Unit(benchmark::kMillisecond)->Iterations(1);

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
  host.session().set_library("BENCH", folder);
  host.session().set_library("WORK", folder + "/work");
  g_host = &host;
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  benchmark::Shutdown();
  return 0;
}
