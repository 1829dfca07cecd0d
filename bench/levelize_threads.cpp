// Levelization of four CLASS variables, serial against threaded, on 1,000,000 and 10,000,000
// rows: a two-byte text of 12 values, an integer of 100, a number shown with one decimal
// (500 texts) and an eight-byte text of 2,000, with one continuous variable. The data sets
// are read once, in one step that runs every benchmark; a run times the set-up, the pass and
// its teardown, with two workers (CPUCOUNT=1) and eight (CPUCOUNT=4).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "base/globals.h"
#include "base/services.h"
#include "design/record/desctx.h"
#include "levels/levthr.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/loader.h"

extern "C" qvimageinfo *mcn_main(qvhost *host, void *module_handle);
extern "C" int32_t qvvercn1(void *buffer);

namespace {

void *g_data[2];  // 1,000,000 and 10,000,000 rows, open during the step
zuv::Host *g_host = nullptr;

void write_csv(const std::string &path, int64_t rows) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  std::fputs("a,b,c,d,x\n", f);
  std::mt19937_64 rng(20261215);
  char line[96];
  for (int64_t i = 0; i < rows; ++i) {
    const uint64_t r = rng();
    const int n = std::snprintf(line, sizeof line, "%c%c,%d,%.1f,k%07d,%d\n", 'A' + static_cast<int>(r % 12),
                                'a' + static_cast<int>((r >> 8) % 3), static_cast<int>((r >> 16) % 100),
                                static_cast<double>((r >> 24) % 500) / 10.0, static_cast<int>((r >> 34) % 2000),
                                static_cast<int>((r >> 45) % 1000));
    std::fwrite(line, 1, static_cast<size_t>(n), f);
  }
  std::fclose(f);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The fetch of the preparation pass: the serial path reads the formatted values as well, the
// threaded one only the raw values, which the workers format.
int32_t fetch(zlevctx *ctx, zdesinfo *d) {
  if (ctx->serial != 0) return zlevget(ctx, d);
  void *ds = ctx->userdata;
  qvgetnum(ds, d->vars[0].desc->varnum, &ctx->contvals[0]);
  int32_t inum = 0, ichar = 0;
  for (int32_t i = 0; i < d->nclass; ++i) {
    const qvvardesc *desc = d->classes[i].desc;
    if (desc->type == qvvar_num) {
      qvgetnum(ds, desc->varnum, &ctx->numvals[inum++]);
    } else {
      zlevraw &v = ctx->charvals[ichar++];
      qvgetchar(ds, desc->varnum, v.len, v.buf);
    }
  }
  return 1;
}

// One pass; the number of levels found, or -1 when a threaded run fell back to serial.
int64_t levelize(void *ds, bool threaded, double *seconds) {
  zdesinfo d{};
  zclsvar cls[4]{};
  zcontvar x{};
  d.nclass = 4;
  d.classes = cls;
  d.nvars = 1;
  d.vars = &x;
  d.deforder = 'M';
  d.widthrule = -1;
  d.flags = zdes_fullrank;
  for (int k = 0; k < 4; ++k) {
    qvvarinfo(ds, k + 1, &cls[k].desc);
    cls[k].width = zclswidth(cls[k].desc, -1);
    cls[k].order = 'M';
    cls[k].ref = zref_last;
  }
  qvvarinfo(ds, 5, &x.desc);
  zdssrc src{};
  src.dataset = ds;
  zdesctx ctx{};
  ctx.src = &src;
  ctx.design = &d;
  const auto t0 = std::chrono::steady_clock::now();
  zlevctx *lctx = zlevnew(ds, &d);
  lctx->fetch = fetch;
  ctx.threaded = threaded ? 1 : 0;
  if (threaded) zlevpool(&ctx, lctx);
  zlevpass(ds, lctx, &d);
  *seconds = seconds_since(t0);
  int64_t levels = 0;
  for (int k = 0; k < 4; ++k) levels += lctx->nlev[k];
  if (threaded && lctx->serial != 0) levels = -1;
  qvpooldel(lctx->pool);
  return levels;
}

void BM_Levelize(benchmark::State &state) {
  void *ds = g_data[state.range(0)];
  // 0: serial; else the CPU count, twice as many workers.
  const bool threaded = state.range(1) != 0;
  std::string why;
  if (threaded) g_host->session().set_option("CPUCOUNT", std::to_string(state.range(1)), &why);
  int64_t levels = 0;
  for (auto _ : state) {
    double s = 0;
    levels = levelize(ds, threaded, &s);
    state.SetIterationTime(s);
  }
  if (levels != 12 * 3 + 100 + 500 + 2000) state.SkipWithError("unexpected levels, or the threaded set-up failed");
  state.SetItemsProcessed(state.iterations() * (state.range(0) == 0 ? 1000000 : 10000000));
  state.SetLabel(threaded ? std::to_string(2 * state.range(1)) + " workers" : "serial");
}
BENCHMARK(BM_Levelize)
    ->ArgsProduct({{0, 1}, {0, 1, 4}})
    ->ArgNames({"rows10M", "cpus"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  zuv::Host host;
  host.log().set_echo(false);
  zuv::attach_module(host, mcn_main, qvvercn1, nullptr);
  std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-bench-XXXXXX").string();
  const std::string folder = mkdtemp(pattern.data());
  write_csv(folder + "/rows1m.csv", 1000000);
  write_csv(folder + "/rows10m.csv", 10000000);
  host.session().set_library("BENCH", folder);
  g_host = &host;
  std::string why;
  zuv::Step step(1, "QUARNEL", "", 1);
  host.run_step(step, [&] {
    g_data[0] = zuv::data::open_input("BENCH", "ROWS1M", &why);
    g_data[1] = zuv::data::open_input("BENCH", "ROWS10M", &why);
    if (g_data[0] == nullptr || g_data[1] == nullptr) {
      std::fprintf(stderr, "%s\n", why.c_str());
      return;
    }
    benchmark::RunSpecifiedBenchmarks();
  });
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  benchmark::Shutdown();
  return 0;
}
