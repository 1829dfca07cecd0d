// The dot product and the packed rank-one update, the two kernels the model fit and the
// cross-products pass spend their time in, and the update of a block of rows at once.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "numeric/kernels.h"

namespace {

std::vector<double> random_vector(size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  std::vector<double> v(n);
  for (double &x : v) x = normal(rng);
  return v;
}

void BM_zddot(benchmark::State &state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> x = random_vector(n, 1), y = random_vector(n, 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zddot(x.data(), y.data(), n));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_zddot)->Arg(20)->Arg(1000)->Arg(100000);

// One observation's update of an n x n packed cross-products matrix; range(1) is the share
// of zero elements in percent (CLASS indicator columns).
void BM_zsyrpk(benchmark::State &state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int zero_percent = static_cast<int>(state.range(1));
  const int rows = 1024;
  std::vector<double> x = random_vector(static_cast<size_t>(n) * rows, 3);
  std::mt19937_64 rng(4);
  std::uniform_int_distribution<int> percent(0, 99);
  for (double &v : x) {
    if (percent(rng) < zero_percent) v = 0.0;
  }
  std::vector<double> A(static_cast<size_t>(n) * (n + 1) / 2, 0.0);
  int r = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zsyrpk(&x[static_cast<size_t>(r) * n], n, 0.5, A.data()));
    r = (r + 1) % rows;
  }
  benchmark::DoNotOptimize(A.data());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_zsyrpk)->Args({20, 0})->Args({20, 70})->Args({100, 0});

// The fit's Hessian over a block of 480 rows (a work-file block of its records): row after row
// through the unguarded rank-one update, or all at once; items are rows.
template <bool AtOnce>
void BM_HessianBlock(benchmark::State &state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const int zero_percent = static_cast<int>(state.range(1));
  constexpr int32_t kRows = 480;
  std::vector<double> x = random_vector(static_cast<size_t>(n) * kRows, 5), w = random_vector(kRows, 6);
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> percent(0, 99);
  for (size_t i = 0; i < x.size(); ++i) {
    if (i % n != 0 && percent(rng) < zero_percent) x[i] = 0.0;  // not the intercept
  }
  std::vector<const double *> rows(kRows);
  for (int32_t r = 0; r < kRows; ++r) rows[r] = &x[static_cast<size_t>(r) * n];
  std::vector<double> A(static_cast<size_t>(n) * (n + 1) / 2, 0.0), work(zrowswork(n));
  for (auto _ : state) {
    if constexpr (AtOnce) {
      zsyrkpku(rows.data(), w.data(), kRows, n, A.data(), work.data());
    } else {
      for (int32_t r = 0; r < kRows; ++r) zsyrpku(rows[r], n, w[r], A.data());
    }
    benchmark::DoNotOptimize(A.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_HessianBlock<false>)->Name("BM_HessianBlock/row_by_row")->Args({12, 15})->Args({20, 0})->Args({100, 0});
BENCHMARK(BM_HessianBlock<true>)->Name("BM_HessianBlock/at_once")->Args({12, 15})->Args({20, 0})->Args({100, 0});

}  // namespace

BENCHMARK_MAIN();
