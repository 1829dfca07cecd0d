// The whole step written as plainly as C++ allows, as the yardstick for zuv's: read the
// whole-step benchmark's CSV (id, treat, x1..x9, g; the file mapped) with std::from_chars, fit the logistic model
// of treat on x1..x9 and g (two indicator columns) by Newton's method with the reference
// BLAS (dsyrk for the Hessian, dgemv for the gradient, over blocks of rows), score every row
// (ps, lps, the ATE weight) and write the rows with the three new columns by std::to_chars.
// One thread. Prints the seconds of each phase and the peak memory.
//
// Built and run by hand (bench/peers/sitting.sh does both):
//   g++ -O2 -std=c++20 -o plain_pipeline plain_pipeline.cpp -lblas
//   plain_pipeline IN.csv OUT.csv
#include <cblas.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kCovariates = 9;
constexpr int kColumns = 1 + kCovariates + 2;  // intercept, x1..x9, g=b, g=c
constexpr size_t kBlock = 4096;

struct Table {
  std::vector<int64_t> id;
  std::vector<double> treat;
  std::vector<double> x;  // row-major, kCovariates per row
  std::vector<char> g;
  size_t rows() const { return id.size(); }
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The file mapped whole, read-only.
std::string_view map_file(const char *path) {
  const int fd = open(path, O_RDONLY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(path);
    std::exit(2);
  }
  void *p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    std::perror(path);
    std::exit(2);
  }
  return {static_cast<const char *>(p), static_cast<size_t>(st.st_size)};
}

Table read_table(std::string_view text) {
  Table t;
  const char *p = text.data(), *end = p + text.size();
  p = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p))) + 1;  // header
  const auto guess = static_cast<size_t>(std::count(p, end, '\n'));
  t.id.reserve(guess);
  t.treat.reserve(guess);
  t.x.reserve(guess * kCovariates);
  t.g.reserve(guess);
  while (p < end) {
    int64_t id = 0;
    double treat = 0, v = 0;
    p = std::from_chars(p, end, id).ptr + 1;
    p = std::from_chars(p, end, treat).ptr + 1;
    t.id.push_back(id);
    t.treat.push_back(treat);
    for (int j = 0; j < kCovariates; ++j) {
      p = std::from_chars(p, end, v).ptr + 1;
      t.x.push_back(v);
    }
    t.g.push_back(*p);
    p += 2;
  }
  return t;
}

// The design row i into out (kColumns entries).
void design_row(const Table &t, size_t i, double *out) {
  out[0] = 1;
  std::memcpy(out + 1, &t.x[i * kCovariates], kCovariates * sizeof(double));
  out[kColumns - 2] = t.g[i] == 'b';
  out[kColumns - 1] = t.g[i] == 'c';
}

// Solves H d = r in place (H symmetric positive definite, lower triangle, kColumns square).
void cholesky_solve(std::vector<double> &h, std::vector<double> &r) {
  const int n = kColumns;
  for (int j = 0; j < n; ++j) {
    double d = h[j * n + j];
    for (int k = 0; k < j; ++k) d -= h[j * n + k] * h[j * n + k];
    d = std::sqrt(d);
    h[j * n + j] = d;
    for (int i = j + 1; i < n; ++i) {
      double s = h[i * n + j];
      for (int k = 0; k < j; ++k) s -= h[i * n + k] * h[j * n + k];
      h[i * n + j] = s / d;
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < i; ++k) r[i] -= h[i * n + k] * r[k];
    r[i] /= h[i * n + i];
  }
  for (int i = n - 1; i >= 0; --i) {
    for (int k = i + 1; k < n; ++k) r[i] -= h[k * n + i] * r[k];
    r[i] /= h[i * n + i];
  }
}

std::vector<double> fit(const Table &t, int *iterations) {
  std::vector<double> beta(kColumns, 0.0), block(kBlock * kColumns), weighted(kBlock * kColumns);
  std::vector<double> residual(kBlock), h(kColumns * kColumns), grad(kColumns);
  double last_deviance = INFINITY;
  for (*iterations = 1; *iterations <= 25; ++*iterations) {
    std::fill(h.begin(), h.end(), 0.0);
    std::fill(grad.begin(), grad.end(), 0.0);
    double deviance = 0;
    for (size_t start = 0; start < t.rows(); start += kBlock) {
      const size_t nb = std::min(kBlock, t.rows() - start);
      for (size_t r = 0; r < nb; ++r) {
        double *row = &block[r * kColumns];
        design_row(t, start + r, row);
        double eta = 0;
        for (int j = 0; j < kColumns; ++j) eta += row[j] * beta[j];
        const double p = 1 / (1 + std::exp(-eta)), y = t.treat[start + r];
        deviance -= 2 * (y > 0.5 ? std::log(p) : std::log1p(-p));
        residual[r] = y - p;
        const double root = std::sqrt(p * (1 - p));
        for (int j = 0; j < kColumns; ++j) weighted[r * kColumns + j] = row[j] * root;
      }
      cblas_dsyrk(CblasRowMajor, CblasLower, CblasTrans, kColumns, static_cast<int>(nb), 1.0, weighted.data(), kColumns,
                  1.0, h.data(), kColumns);
      cblas_dgemv(CblasRowMajor, CblasTrans, static_cast<int>(nb), kColumns, 1.0, block.data(), kColumns,
                  residual.data(), 1, 1.0, grad.data(), 1);
    }
    cholesky_solve(h, grad);
    double step = 0;
    for (int j = 0; j < kColumns; ++j) {
      beta[j] += grad[j];
      step = std::max(step, std::fabs(grad[j]));
    }
    if (step < 1e-8 || std::fabs(last_deviance - deviance) < 1e-10 * std::fabs(deviance)) break;
    last_deviance = deviance;
  }
  return beta;
}

template <typename T>
void put(std::string &out, T value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void write_table(const Table &t, const std::vector<double> &beta, const char *path) {
  FILE *f = std::fopen(path, "wb");
  if (f == nullptr) {
    std::perror(path);
    std::exit(2);
  }
  std::string out = "id,treat,x1,x2,x3,x4,x5,x6,x7,x8,x9,g,ps,lps,w\n";
  double row[kColumns];
  for (size_t i = 0; i < t.rows(); ++i) {
    design_row(t, i, row);
    double eta = 0;
    for (int j = 0; j < kColumns; ++j) eta += row[j] * beta[j];
    const double ps = 1 / (1 + std::exp(-eta));
    put(out, t.id[i]);
    out += ',';
    put(out, t.treat[i]);
    for (int j = 0; j < kCovariates; ++j) {
      out += ',';
      put(out, t.x[i * kCovariates + j]);
    }
    out += ',';
    out += t.g[i];
    out += ',';
    put(out, ps);
    out += ',';
    put(out, eta);
    out += ',';
    put(out, t.treat[i] > 0.5 ? 1 / ps : 1 / (1 - ps));
    out += '\n';
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), f);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: plain_pipeline IN.csv OUT.csv\n");
    return 2;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const long before_kb = usage.ru_maxrss;
  const auto t0 = std::chrono::steady_clock::now();
  Table t;
  {
    const std::string_view text = map_file(argv[1]);
    t = read_table(text);
    munmap(const_cast<char *>(text.data()), text.size());
  }
  const double read = seconds_since(t0);
  const auto t1 = std::chrono::steady_clock::now();
  int iterations = 0;
  const std::vector<double> beta = fit(t, &iterations);
  const double fitted = seconds_since(t1);
  const auto t2 = std::chrono::steady_clock::now();
  write_table(t, beta, argv[2]);
  const double written = seconds_since(t2);
  getrusage(RUSAGE_SELF, &usage);
  std::printf("rows=%zu iterations=%d read=%.6f fit=%.6f rest=%.6f total=%.6f before_kb=%ld peak_kb=%ld\n", t.rows(),
              iterations, read, fitted, written, seconds_since(t0), before_kb, usage.ru_maxrss);
  return 0;
}
