// Reading a CSV data set of numeric columns at a given number of threads, one read per run,
// so that a script can take each run's peak memory (bench/csv_read.sh).
//   bench_csv_read write FILE ROWS     id and 19 columns of normal deviates, six decimals
//   bench_csv_read read FILE THREADS   reads it once; prints the time, the table's size and a
//                                      hash of its variables and rows, to compare runs by
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "zuv/data/dataset_file.h"

namespace {

constexpr int kColumns = 20;

int write_file(const char *path, long long rows) {
  std::FILE *f = std::fopen(path, "wb");
  if (f == nullptr) return 1;
  std::string line = "id";
  for (int j = 1; j < kColumns; ++j) line += ",x" + std::to_string(j);
  line += '\n';
  std::fputs(line.c_str(), f);
  std::mt19937_64 rng(20240601);
  std::normal_distribution<double> normal;
  char buf[32];
  for (long long i = 1; i <= rows; ++i) {
    line = std::to_string(i);
    for (int j = 1; j < kColumns; ++j) {
      line += ',';
      const double v = normal(rng);
      if (v > 3.0) {  // a few missing values
        line += '.';
        continue;
      }
      auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
      line.append(buf, r.ptr);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

// FNV-1a over each variable's name, type and length, then every byte of the rows.
uint64_t hash_of(const zuv::Dataset &ds) {
  uint64_t h = 0xcbf29ce484222325;
  auto add = [&](const void *data, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char *>(data)[i]) * 0x100000001b3;
  };
  for (int32_t j = 1; j <= ds.variable_count(); ++j) {
    const zuv::Variable &v = *ds.variable(j);
    const std::string d = v.name + (v.numeric ? " num " : " char ") + std::to_string(v.length) + ";";
    add(d.data(), d.size());
  }
  if (ds.observations() > 0) add(ds.row(0), static_cast<size_t>(ds.observations() * ds.row_length()));
  return h;
}

int read_file(const char *path, int threads) {
  const auto t0 = std::chrono::steady_clock::now();
  std::string why;
  auto ds = zuv::read_dataset("BENCH", "D", "", path, nullptr, &why, zuv::kCsvChunkBytes, threads);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (ds == nullptr) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  const double table_mb = static_cast<double>(ds->observations()) * ds->row_length() / 1e6;
  std::printf("%d threads: %lld rows, hash %016llx, in %.3f s, table %.1f MB\n", threads,
              static_cast<long long>(ds->observations()), static_cast<unsigned long long>(hash_of(*ds)), seconds,
              table_mb);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == "write") return write_file(argv[2], std::atoll(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "read") return read_file(argv[2], std::atoi(argv[3]));
  std::printf("usage: bench_csv_read write FILE ROWS | read FILE THREADS (bench/csv_read.sh runs both)\n");
  return 0;
}
