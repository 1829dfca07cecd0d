// Reading a wide CSV data set and sorting a large work file through the host's services,
// as a step does: 1,000,000 rows of 20 numeric columns, and 1,000,000 records of 64 bytes
// sorted by one double key, into a second file and where they lie.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/hostsort.h"
#include "base/services.h"
#include "host/files.h"
#include "host/missing.h"
#include "host/sort.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/loader.h"

extern "C" qvimageinfo *mcn_main(qvhost *host, void *module_handle);
extern "C" int32_t qvvercn1(void *buffer);

namespace {

constexpr int64_t kRows = 1000000;
constexpr int kColumns = 20;

// The host, the temporary folder and the CSV file that both benchmarks share. The constructor
// attaches the module, assigns the BENCH library and writes the file, so all three are ready
// before the first step runs; the destructor removes the folder with its contents.
struct Bench {
  zuv::Host host;
  std::string folder;
  int steps = 0;

  Bench() {
    host.log().set_echo(false);
    zuv::attach_module(host, mcn_main, qvvercn1, this);
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    host.session().set_library("BENCH", folder);
    write_csv();
  }
  ~Bench() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // id, then 19 columns of normal deviates with six decimals, a few of them missing.
  void write_csv() {
    std::FILE *f = std::fopen((folder + "/wide.csv").c_str(), "wb");
    std::string line = "id";
    for (int j = 1; j < kColumns; ++j) line += ",x" + std::to_string(j);
    line += '\n';
    std::fputs(line.c_str(), f);
    // The fixed seed makes repeated runs with the same standard library read identical data.
    std::mt19937_64 rng(20240601);
    std::normal_distribution<double> normal;
    char buf[32];
    for (int64_t i = 1; i <= kRows; ++i) {
      line.clear();
      line += std::to_string(i);
      for (int j = 1; j < kColumns; ++j) {
        line += ',';
        const double v = normal(rng);
        // About 0.13% of normal deviates exceed 3, so each column gets roughly 1,350 missing
        // values in its million rows.
        if (v > 3.0) {
          line += '.';
          continue;
        }
        // to_chars writes no terminator; r.ptr marks the end of the digits, and the append depends
        // on it. Values here are at most 3.0, so 32 bytes leave ample room.
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
        line.append(buf, r.ptr);
      }
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), f);
    }
    std::fclose(f);
  }

  // Runs body inside a host step of its own; the counter is raised first, so steps are numbered
  // from 1.
  template <typename Body>
  void step(Body body) {
    zuv::Step s(++steps, "QUARNEL", "", 1);
    host.run_step(s, body);
  }
};

// Built on the first call and kept until the program exits. Whichever benchmark runs first pays
// for writing the CSV file, but outside its measured time.
Bench &bench() {
  static Bench b;
  return b;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ReadCsvDataSet(benchmark::State &state) {
  Bench &b = bench();
  for (auto _ : state) {
    b.step([&] {
      // The clock covers the opening call alone; starting the step and checking the row count stay
      // outside it.
      const auto t0 = std::chrono::steady_clock::now();
      std::string why;
      zuv::Dataset *ds = zuv::data::open_input("BENCH", "WIDE", &why);
      state.SetIterationTime(seconds_since(t0));
      if (ds == nullptr || ds->observations() != kRows) state.SkipWithError(why.c_str());
    });
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ReadCsvDataSet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Eight doubles, 64 bytes without padding. The sort key lies at byte 8, and the key description in
// the benchmark below must follow any change to this layout.
struct Record {
  double obs, key, rest[6];
};

// in_place:1 sorts the file where it lies (zsortreq_in_place), as the procedure's work-file
// sorts do; in_place:0 writes the sorted records to a second file.
void BM_SortWorkFileByOneKey(benchmark::State &state) {
  const bool in_place = state.range(0) != 0;
  Bench &b = bench();
  for (auto _ : state) {
    b.step([&] {
      void *in = nullptr, *out = nullptr;
      qvufopen(&in, nullptr);
      qvufopen(&out, nullptr);
      // Seeded afresh in each iteration, so every run, in place or not, sorts the same records in
      // the same initial order.
      std::mt19937_64 rng(7);
      std::uniform_real_distribution<double> u(0.0, 1.0);
      Record r{};
      for (int64_t i = 0; i < kRows; ++i) {
        r.obs = static_cast<double>(i + 1);
        // Records 0, 1000, 2000 and so on get a missing key, 1,000 in all, so the sort has to
        // place missing values among ordinary numbers.
        r.key = i % 1000 == 0 ? missing_value(qvmiss_dot) : u(rng);
        qvufwrite(in, &r, sizeof r);
      }
      qvufreset(in, 0);
      zsortinput input{in, sizeof(Record), 0, kRows, &r};
      zsortfld key{8, 8, zsortfld_double, zsortfld_ascending, 0};
      // Zeroed first, so that request fields not set below hold 0 or null.
      zsortreq req{};
      req.routine_a = reinterpret_cast<void *>(qvsortdrv);
      req.routine_b = reinterpret_cast<void *>(qvsortdrv2);
      req.input = &input;
      // The output and the flag go together: an in-place sort names the input file as its own
      // output.
      req.output = in_place ? in : out;
      req.flags = in_place ? zsortreq_in_place : 0;
      req.nkeys = 1;
      req.keys = &key;
      req.exits[0] = reinterpret_cast<void *>(qvsortex1);
      req.exits[1] = reinterpret_cast<void *>(qvsortex2);
      req.exits[2] = reinterpret_cast<void *>(qvsortex3);
      // Only the sort is timed; writing the million records has already finished.
      const auto t0 = std::chrono::steady_clock::now();
      const int32_t status = zhostrun(&req);
      state.SetIterationTime(seconds_since(t0));
      if (status != 0) state.SkipWithError("the sort failed");
    });
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
// Manual time keeps the untimed filling of the work file out of the result, and the fixed count of
// three iterations limits how often that filling is repeated.
BENCHMARK(BM_SortWorkFileByOneKey)
    ->ArgName("in_place")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
