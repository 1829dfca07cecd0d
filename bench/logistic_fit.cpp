// One weighted logistic fit of 100,000 observations and 20 columns (the intercept and 19
// covariates), with the optimiser and the kernels as the propensity-score fit uses them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "tests/support/logistic_fit.h"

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

}  // namespace

BENCHMARK_MAIN();
