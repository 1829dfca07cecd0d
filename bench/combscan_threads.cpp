// The preparation of a design that is not full rank, serial against threaded, on 1,000,000
// and 5,000,000 rows: levels of three CLASS variables (a two-byte text of 12 values, an
// integer of 50, an eight-byte text of 100) and the scan of the observed combinations of a,
// a*b, b*c and a*b*c, with a weight and one continuous variable. A run times the whole
// preparation: levelization and scan, both serial, or both on two workers (CPUCOUNT=1) or
// eight (CPUCOUNT=4).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/services.h"
#include "design/lib/desfree.h"
#include "design/step/desprep.h"
#include "levels/levthr.h"
#include "zuv/data/datasets.h"
#include "zuv/runtime/host.h"
#include "zuv/runtime/loader.h"
#include "zuv/threads/thread_state.h"

extern "C" qvimageinfo *mcn_main(qvhost *host, void *module_handle);
extern "C" int32_t qvvercn1(void *buffer);

namespace {

void *g_data[2];  // 1,000,000 and 5,000,000 rows, open during the step
zuv::Host *g_host = nullptr;

void write_csv(const std::string &path, int64_t rows) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  std::fputs("a,b,c,x,w\n", f);
  std::mt19937_64 rng(20261215);
  char line[96];
  for (int64_t i = 0; i < rows; ++i) {
    const uint64_t r = rng();
    const int n = std::snprintf(line, sizeof line, "%cx,%d,k%07d,%d,%d\n", 'A' + static_cast<int>(r % 12),
                                static_cast<int>((r >> 16) % 50), static_cast<int>((r >> 24) % 100),
                                static_cast<int>((r >> 40) % 1000), 1 + static_cast<int>((r >> 52) % 3));
    std::fwrite(line, 1, static_cast<size_t>(n), f);
  }
  std::fclose(f);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Effect {
  std::vector<int32_t> cross;
};

// One preparation; the rows of a*b*c's table, or -1 when a threaded run did not scan threaded.
int64_t prepare(void *ds, bool threaded, double *seconds) {
  zdesinfo d{};
  zclsvar cls[3]{};
  zcontvar x{}, w{};
  for (int k = 0; k < 3; ++k) {
    qvvarinfo(ds, k + 1, &cls[k].desc);
    cls[k].width = zclswidth(cls[k].desc, -1);
    cls[k].order = 'M';
    cls[k].ref = zref_last;
  }
  qvvarinfo(ds, 4, &x.desc);
  qvvarinfo(ds, 5, &w.desc);
  d.nclass = 3;
  d.classes = cls;
  d.nvars = 1;
  d.vars = &x;
  d.flags = zdes_nonames;
  d.deforder = 'M';
  d.widthrule = -1;
  std::vector<Effect> model = {{{}}, {{0}}, {{0, 1}}, {{1, 2}}, {{0, 1, 2}}};
  std::vector<zeffect> effects(model.size());
  std::vector<zeffobs> obs(model.size());
  for (size_t e = 0; e < model.size(); ++e) {
    zeffect &f = effects[e];
    f.clsm = f.cross = model[e].cross.data();
    f.ncross = f.nclsm = static_cast<int32_t>(model[e].cross.size());
  }
  d.neffects = static_cast<int32_t>(effects.size());
  d.effects = effects.data();
  d.effobs = obs.data();
  zdssrc src{};
  src.dataset = ds;
  src.pool = qvpoolnew(nullptr, 1024, 0x1006);
  zdesctx ctx{};
  ctx.src = &src;
  ctx.design = &d;
  ctx.wgtvars = &w;
  ctx.nwgt = 1;
  g_host->session().set_macro("_testthreadzlev", threaded ? "1" : "0");
  const int64_t before = zuv::threads::thread_state().workers_asked();
  const auto t0 = std::chrono::steady_clock::now();
  const int32_t status = zdesprep(&ctx);
  *seconds = seconds_since(t0);
  const int64_t workers = zuv::threads::thread_state().workers_asked() - before;
  int64_t rows = status == 0 ? effects[4].nused : -1;
  // The levelization's workers and as many again for the scan.
  if (threaded && (ctx.scanstate == nullptr || workers != 2 * ctx.scanstate->nthreads)) rows = -1;
  zdesfree(&ctx, zdesfree_threads);
  qvpooldel(src.pool);
  return rows;
}

void BM_CombinationScan(benchmark::State &state) {
  void *ds = g_data[state.range(0)];
  // 0: serial; else the CPU count, twice as many workers.
  const bool threaded = state.range(1) != 0;
  std::string why;
  if (threaded) g_host->session().set_option("CPUCOUNT", std::to_string(state.range(1)), &why);
  int64_t rows = 0;
  for (auto _ : state) {
    double s = 0;
    rows = prepare(ds, threaded, &s);
    state.SetIterationTime(s);
  }
  if (rows != 12 * 50 * 100) state.SkipWithError("unexpected combinations, or the threaded scan did not run");
  state.SetItemsProcessed(state.iterations() * (state.range(0) == 0 ? 1000000 : 5000000));
  state.SetLabel(threaded ? std::to_string(2 * state.range(1)) + " workers" : "serial");
}
BENCHMARK(BM_CombinationScan)
    ->ArgsProduct({{0, 1}, {0, 1, 4}})
    ->ArgNames({"rows5M", "cpus"})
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
  write_csv(folder + "/rows5m.csv", 5000000);
  host.session().set_library("BENCH", folder);
  g_host = &host;
  std::string why;
  zuv::Step step(1, "QUARNEL", "", 1);
  host.run_step(step, [&] {
    g_data[0] = zuv::data::open_input("BENCH", "ROWS1M", &why);
    g_data[1] = zuv::data::open_input("BENCH", "ROWS5M", &why);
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
