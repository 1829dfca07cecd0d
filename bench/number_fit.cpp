// Numbers as text: the number fit in 12 columns (BEST12., the default of record maps and
// qvnumtext) by the quick path and by the printf rules it stands in for, and the shortest
// round-trip text the output data sets write, on the kinds of values a data set holds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "zuv/data/csv_number.h"
#include "zuv/data/number_fit.h"
#include "zuv/data/number_fit_printed.h"

namespace {

// Scores in (0, 1), data values with six decimals, whole numbers and 0/1 codes, in turn.
std::vector<double> data_values() {
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> v;
  for (int i = 0; i < 4096; ++i) {
    v.push_back(unit(random));
    v.push_back(std::round(std::normal_distribution<double>(0, 10)(random) * 1e6) / 1e6);
    v.push_back(static_cast<double>(random() % 100000));
    v.push_back(static_cast<double>(random() % 2));
  }
  return v;
}

template <std::string (*Fit)(double, int32_t)>
void BM_BestFit12(benchmark::State &state) {
  const std::vector<double> values = data_values();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Fit(values[i], 12));
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BestFit12<zuv::best_fit>)->Name("BM_BestFit12/quick");
BENCHMARK(BM_BestFit12<zuv::printed_best_fit>)->Name("BM_BestFit12/printed");

void BM_CsvNumberLine(benchmark::State &state) {
  const std::vector<double> values = data_values();
  std::string line;
  size_t at = 0;
  for (auto _ : state) {  // a line of 16 values, as the writer makes one
    line.clear();
    for (size_t i = 0; i < 16; ++i) {
      zuv::append_csv_number(line, values[at + i]);
      line += ',';
    }
    benchmark::DoNotOptimize(line.data());
    at = (at + 16) % values.size();
  }
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_CsvNumberLine);

}  // namespace

BENCHMARK_MAIN();
