// The design row of one observation, built for every used observation of every BY group:
// a model with an intercept, continuous variables, a main CLASS effect, a crossing of two
// CLASS variables and a continuous variable nested in one of them.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "design/step/desrow.h"

namespace {

// Times the building of design rows from effect tables laid out by hand. The constructor wires
// descriptors, index lists and per-observation slots together through raw pointers, then the
// benchmark refills the level indexes and products before each zdesrow call. Those pointers lead
// into the object's own vectors and into d, so a Design must stay in place and its vectors must
// keep their size while the context is in use. At least one continuous variable is needed, as the
// nested effect reads variable 0.
struct Design {
  std::vector<zclsvar> classes;
  std::vector<zeffect> effects;
  std::vector<std::vector<int32_t>> members;
  std::vector<zeffobs> obs;
  std::vector<int32_t> levidx;
  std::vector<double> contvals, levbuf;
  zdesinfo d{};
  zdesctx ctx{};

  // nvars continuous main effects, then A, A*B and x(B); A has a levels, B has b.
  Design(int32_t nvars, int32_t a, int32_t b) : classes(2), levidx(2), contvals(nvars), levbuf(a > b ? a : b) {
    classes[0].nlevels = a;
    classes[0].ref = a - 1;
    classes[1].nlevels = b;
    classes[1].ref = b - 1;
    members.push_back({});
    for (int32_t v = 0; v < nvars; ++v) members.push_back({v});
    members.push_back({0});
    members.push_back({0, 1});
    // The same numbers as the crossing above, read differently: here 0 is the continuous variable
    // and 1 the CLASS variable B.
    members.push_back({0, 1});
    effects.resize(members.size());
    obs.resize(members.size());
    int32_t col = 0;
    for (size_t e = 0; e < effects.size(); ++e) {
      zeffect &f = effects[e];
      f.design = &d;
      int32_t *m = members[e].data();
      if (e >= 1 && e <= static_cast<size_t>(nvars)) {
        f.ncont = 1, f.cont = m, f.ncombos = 1;
      } else if (e == static_cast<size_t>(nvars) + 1) {
        // One column fewer than levels, since the last level is the reference; the nested effect
        // below keeps all b columns.
        f.ncross = f.nclsm = 1, f.cross = f.clsm = m, f.ncombos = a - 1;
      } else if (e == static_cast<size_t>(nvars) + 2) {
        f.ncross = f.nclsm = 2, f.cross = f.clsm = m, f.ncombos = (a - 1) * (b - 1);
      } else if (e == static_cast<size_t>(nvars) + 3) {
        f.ncont = 1, f.cont = m, f.nnest = 1, f.nest = m + 1, f.nclsm = 1, f.clsm = m + 1, f.ncombos = b;
      } else {
        f.ncombos = 1;
      }
      // Columns run on without gaps. With nvars 6, a 3 and b 2, A starts at 7, A*B at 9 and x(B)
      // at 11, 13 columns in all.
      f.firstcol = col;
      f.ncols = f.ncombos;
      col += f.ncols;
    }
    d.flags = zdes_fullrank;
    d.ncols = col;
    d.nclass = 2;
    d.classes = classes.data();
    d.nvars = nvars;
    d.neffects = static_cast<int32_t>(effects.size());
    d.effects = effects.data();
    d.effobs = obs.data();
    ctx.design = &d;
    ctx.levidx = levidx.data();
    ctx.contvals = contvals.data();
    ctx.levbuf = levbuf.data();
  }
};

void BM_zdesrow(benchmark::State &state) {
  const int32_t nvars = static_cast<int32_t>(state.range(0));
  const int32_t a = static_cast<int32_t>(state.range(1)), b = static_cast<int32_t>(state.range(2));
  Design design(nvars, a, b);
  std::mt19937_64 rng(5);
  std::normal_distribution<double> normal;
  const int rows = 1024;
  std::vector<double> values(static_cast<size_t>(rows) * nvars);
  std::vector<int32_t> levels(2 * rows);
  // Drawn before the timed loop, so random number generation stays out of the measurement.
  for (double &v : values) v = normal(rng);
  for (int r = 0; r < rows; ++r) {
    levels[2 * r] = static_cast<int32_t>(rng() % a);
    levels[2 * r + 1] = static_cast<int32_t>(rng() % b);
  }
  std::vector<double> row(design.d.ncols);
  int r = 0;
  for (auto _ : state) {
    design.levidx[0] = levels[2 * r];
    design.levidx[1] = levels[2 * r + 1];
    // Effect 0 is the intercept, so variable v belongs to effect 1 + v.
    for (int32_t v = 0; v < nvars; ++v) design.obs[1 + v].product = values[static_cast<size_t>(r) * nvars + v];
    design.obs[nvars + 3].product = values[static_cast<size_t>(r) * nvars];
    zdesrow(&design.ctx, design.contvals.data(), design.levidx.data(), row.data());
    benchmark::DoNotOptimize(row.data());
    r = (r + 1) % rows;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_zdesrow)->Args({6, 3, 2})->Args({20, 5, 4})->Args({50, 10, 10});

}  // namespace

BENCHMARK_MAIN();
