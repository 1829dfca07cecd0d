// The host's flow solver against bare LEMON NetworkSimplex on the same arcs: optimal 1:1
// matching under a caliper (an assignment, kind 1) and a full-matching network (a minimum-cost
// flow, kind 4). The host side runs as the procedure drives it (modules loaded through the
// kernel, every arc added with its attributes, the solution read back); the bare side builds a
// SmartDigraph with maps and runs the simplex, given the number of pairs for free. Each side
// reports its time and the peak of heap bytes it held, per arc.
//
//   bench_flow_solver [--treated N] [--controls N] [--caliper SD] [--shape optimal|full|both]
//                     [--rounds R]  (runs of each side, interleaved; the median counts)
//                     [--count 1]   (only the sizes of the networks)
//
// The defaults are 5,000 treated units and three times as many controls under a 0.02-SD
// caliper (about 0.9 million arcs for each shape); 20,000 x 60,000 gives about 14 million, and
// a 0.2-SD caliper about 139 million there: some 15 GB for each side.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include "host/flow.h"
#include "zuv/flow/cost_scale.h"
#include "zuv/runtime/host.h"

// ---- heap bytes held, through every operator new of the program ----
namespace {
std::atomic<int64_t> g_held{0}, g_peak{0};
void *counted(size_t n) {
  void *p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const int64_t now = g_held += static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void uncounted(void *p) {
  if (p == nullptr) return;
  g_held -= static_cast<int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace
void *operator new(size_t n) { return counted(n); }
void *operator new[](size_t n) { return counted(n); }
void operator delete(void *p) noexcept { uncounted(p); }
void operator delete[](void *p) noexcept { uncounted(p); }
void operator delete(void *p, size_t) noexcept { uncounted(p); }
void operator delete[](void *p, size_t) noexcept { uncounted(p); }

namespace {

struct Pair {
  int32_t tail, head;
  double cost;
};

struct Problem {
  std::vector<Pair> pairs;          // treated -> control arcs
  std::vector<int64_t> capacities;  // per arc of the full network (kind 4)
  std::vector<Pair> extra;          // the full network's other arcs
  std::vector<std::pair<int32_t, int64_t>> supplies;
  int32_t nodes = 0;
};

struct Measure {
  double seconds = 0;
  double built = 0;  // seconds from the start until the network is built
  int64_t peak = 0;
  double objective = 0;
  int64_t pairs = 0;
};

// Logits of propensity scores: treated units lie higher than controls.
std::vector<Pair> caliper_pairs(int32_t nt, int32_t nc, double caliper_sd, uint32_t seed) {
  std::mt19937_64 rng(seed);
  // Controls spread wider than the treated units, so that every treated unit finds controls
  // even under a narrow caliper and full matching stays feasible.
  std::normal_distribution<double> treated(0.3, 1.0), control(0.0, 1.2);
  std::vector<double> t(nt), c(nc);
  for (double &x : t) x = treated(rng);
  for (double &x : c) x = control(rng);
  std::sort(c.begin(), c.end());
  double sum = 0, sq = 0;
  for (double x : t) sum += x, sq += x * x;
  for (double x : c) sum += x, sq += x * x;
  const double n = nt + nc, mean = sum / n;
  const double width = caliper_sd * std::sqrt(sq / n - mean * mean);
  std::vector<Pair> pairs;
  for (int32_t i = 0; i < nt; ++i) {
    auto lo = std::lower_bound(c.begin(), c.end(), t[i] - width);
    for (auto it = lo; it != c.end() && *it <= t[i] + width; ++it) {
      pairs.push_back({i, static_cast<int32_t>(it - c.begin()), std::fabs(*it - t[i])});
    }
  }
  return pairs;
}

// The optimal 1:1 assignment: treated i is node i, control k node nt + k.
Problem optimal_problem(int32_t nt, int32_t nc, double caliper) {
  Problem p;
  p.pairs = caliper_pairs(nt, nc, caliper, 1);
  for (Pair &a : p.pairs) a.head += nt;
  p.nodes = nt + nc;
  return p;
}

// Full matching with KMAX=3 and KMAXTREATED=2: arcs to the controls (capacity 1), controls to
// the sink, treated units and controls to the balance node; supplies 3 per treated unit.
Problem full_problem(int32_t nt, int32_t nc, double caliper) {
  constexpr int kmax = 3, kmaxtreated = 2;
  Problem p;
  p.pairs = caliper_pairs(nt, nc, caliper, 2);
  const int32_t sink = nt + nc, balance = nt + nc + 1;
  std::vector<char> t_arc(nt, 0), c_arc(nc, 0);
  for (Pair &a : p.pairs) {
    t_arc[a.tail] = c_arc[a.head] = 1;
    a.head += nt;
  }
  p.capacities.assign(p.pairs.size(), 1);
  int64_t o = 0, controls = 0;
  for (int32_t k = 0; k < nc; ++k) {
    if (c_arc[k]) p.extra.push_back({nt + k, sink, 0.0}), p.capacities.push_back(1), ++controls;
  }
  for (int32_t i = 0; i < nt; ++i) {
    if (t_arc[i]) p.extra.push_back({i, balance, 0.0}), p.capacities.push_back(kmax - 1), ++o;
  }
  for (int32_t k = 0; k < nc; ++k) {
    if (c_arc[k]) p.extra.push_back({nt + k, balance, 0.0}), p.capacities.push_back(kmaxtreated - 1);
  }
  const int64_t n = std::min<int64_t>(controls, static_cast<int64_t>(std::ceil(0.5 * (kmax + 1.0 / kmaxtreated) * o)));
  for (int32_t i = 0; i < nt; ++i) {
    if (t_arc[i]) p.supplies.push_back({i, kmax});
  }
  p.supplies.push_back({sink, -n});
  p.supplies.push_back({balance, n - o * kmax});
  p.nodes = nt + nc + 2;
  return p;
}

std::chrono::steady_clock::time_point g_start;

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

template <typename Body>
Measure measured(Body body) {
  const int64_t base = g_held.load();
  g_peak = base;
  g_start = std::chrono::steady_clock::now();
  Measure m = body();
  m.seconds = since(g_start);
  m.peak = g_peak.load() - base;
  return m;
}

Measure host_solver(const Problem &p, int32_t kind) {
  Measure m;
  zuv::Host &host = zuv::Host::current();
  zuv::Step step(1, "QUARNEL", "", 1);
  host.run_step(step, [&] {
    qvkernel *k = host.kernel().record();
    zpool *pool = k->pool(k, nullptr, k->parentpool, 0);
    k->parentpool->current(k->parentpool, pool, 0);
    auto *gm = static_cast<qvgmodule *>(k->load(k, u"qvgraph", 7, pool));
    auto *fm = static_cast<qvfmodule *>(k->load(k, u"qvflowsolve", 11, pool));
    uint32_t status = 0;
    qvglibrary *lib = gm->qvg_library(gm, 0, &status);
    qvfsolver *solver = fm->qvf_solver(fm, kind, 0, &status);
    gm->qvg_attachpool(lib, pool);
    fm->qvf_attachpool(solver, pool);
    qvggraph *g = gm->qvg_create(lib, &status);
    gm->qvg_setparam(g, qvg_attr_cost, 1);
    gm->qvg_setparam(g, qvg_param_directed, 1);
    gm->qvg_setparam(g, qvg_param_arcs, static_cast<int64_t>(p.pairs.size() + p.extra.size()));
    qvgarcset *set = gm->qvg_arcset(g, static_cast<int64_t>(p.supplies.size()), &status);
    size_t a = 0;
    for (const std::vector<Pair> *list : {&p.pairs, &p.extra}) {
      for (const Pair &pair : *list) {
        qvgarc *arc = gm->qvg_addarc(set, pair.tail, pair.head, &status);
        gm->qvg_setarc(arc, set, qvg_attr_cost, pair.cost);
        if (kind == qvf_kind_mincost) gm->qvg_setarc(arc, set, qvg_attr_capacity, static_cast<double>(p.capacities[a]));
        ++a;
      }
    }
    for (const auto &[node, amount] : p.supplies) {
      gm->qvg_setnode(gm->qvg_node(set, node), set, qvg_attr_supply, static_cast<double>(amount));
    }
    m.built = since(g_start);
    fm->qvf_option(solver, qvf_option_pivot, 2);
    fm->qvf_solve(solver, set);
    int32_t state = -1;
    fm->qvf_getint(solver, qvf_item_state, &state);
    if (state != qvf_state_solved) std::fprintf(stderr, "host solver state %d\n", state);
    fm->qvf_getreal(solver, qvf_item_objective, &m.objective);
    if (kind == qvf_kind_assignment) {
      fm->qvf_count(solver, qvf_item_solution_arcs, &m.pairs);
      std::vector<qvgarc *> arcs(static_cast<size_t>(m.pairs));
      fm->qvf_handles(solver, qvf_item_solution_arcs, m.pairs, arcs.data());
      double sum = 0;
      for (qvgarc *arc : arcs) sum += gm->qvg_getarc(arc, set, qvg_attr_cost, 1.0);
      m.objective = sum;
    } else {
      fm->qvf_count(solver, qvf_item_flows, &m.pairs);
      std::vector<double> flows(static_cast<size_t>(m.pairs));
      fm->qvf_reals(solver, qvf_item_flows, m.pairs, flows.data());
    }
    gm->qvg_free(g);
    gm->qvg_freeset(set);
    gm->qvg_release(lib);
    gm->head.release(&gm->head);
    fm->qvf_free(solver);
    fm->head.release(&fm->head);
    k->parentpool->current(k->parentpool, nullptr, 0);
    pool->destroy(pool);
  });
  return m;
}

// Bare LEMON on the same arcs, costs scaled as the host scales them; for the assignment the
// source and sink arcs and the number of pairs are given.
Measure bare_lemon(const Problem &p, int32_t kind, int64_t pairs) {
  using Graph = lemon::SmartDigraph;
  Measure m;
  Graph g;
  const int32_t extra_nodes = kind == qvf_kind_assignment ? 2 : 0;
  const size_t arcs = p.pairs.size() + p.extra.size() + (kind == qvf_kind_assignment ? p.nodes : 0);
  g.reserveNode(p.nodes + extra_nodes);
  g.reserveArc(static_cast<int>(arcs));
  for (int32_t v = 0; v < p.nodes + extra_nodes; ++v) g.addNode();
  double largest = 0;
  for (const Pair &a : p.pairs) largest = std::max(largest, std::fabs(a.cost));
  const double scale = zuv::flow::cost_scale(largest, p.nodes + extra_nodes);
  Graph::ArcMap<int64_t> cost(g), capacity(g);
  size_t i = 0;
  for (const std::vector<Pair> *list : {&p.pairs, &p.extra}) {
    for (const Pair &pair : *list) {
      const Graph::Arc arc = g.addArc(g.nodeFromId(pair.tail), g.nodeFromId(pair.head));
      cost[arc] = std::llround(pair.cost * scale);
      capacity[arc] = kind == qvf_kind_assignment ? 1 : p.capacities[i];
      ++i;
    }
  }
  const Graph::Node source = g.nodeFromId(p.nodes), sink = g.nodeFromId(p.nodes + 1);
  if (kind == qvf_kind_assignment) {
    std::vector<char> is_tail(p.nodes, 0);
    for (const Pair &a : p.pairs) is_tail[a.tail] = 1;
    for (int32_t v = 0; v < p.nodes; ++v) {
      const Graph::Arc arc = is_tail[v] ? g.addArc(source, g.nodeFromId(v)) : g.addArc(g.nodeFromId(v), sink);
      cost[arc] = 0;
      capacity[arc] = 1;
    }
  }
  // The simplex takes the graph as it is when made.
  m.built = since(g_start);
  lemon::NetworkSimplex<Graph, int64_t, int64_t> ns(g);
  if (kind == qvf_kind_assignment) {
    ns.stSupply(source, sink, pairs);
  } else {
    Graph::NodeMap<int64_t> supply(g, 0);
    for (const auto &[node, amount] : p.supplies) supply[g.nodeFromId(node)] = amount;
    ns.supplyMap(supply);
  }
  ns.costMap(cost).upperMap(capacity);
  if (ns.run(decltype(ns)::BLOCK_SEARCH) != decltype(ns)::OPTIMAL) std::fprintf(stderr, "bare LEMON: no optimum\n");
  double sum = 0;
  for (size_t a = 0; a < p.pairs.size(); ++a) {
    const int64_t f = ns.flow(g.arcFromId(static_cast<int>(a)));
    if (f != 0) sum += static_cast<double>(f) * p.pairs[a].cost, m.pairs += f;
  }
  m.objective = sum;
  return m;
}

bool g_count_only = false;
int g_rounds = 2;

// The run of median time (of two runs, the faster), for its time, memory and objective.
Measure typical(std::vector<Measure> runs) {
  std::sort(runs.begin(), runs.end(), [](const Measure &a, const Measure &b) { return a.seconds < b.seconds; });
  return runs[runs.size() == 2 ? 0 : runs.size() / 2];
}

void compare(const char *what, const Problem &p, int32_t kind) {
  const double arcs = static_cast<double>(p.pairs.size() + p.extra.size());
  if (g_count_only) {
    std::printf("%s: %.0f arcs, %d nodes\n", what, arcs, p.nodes);
    return;
  }
  // The sides take turns, the first of each pair of runs alternating; each side's time is the
  // median of its runs (by default the faster of two: the first run of the program pays for
  // fresh pages that later runs find ready).
  std::vector<Measure> hosts, bares;
  int64_t pairs = 0;
  for (int round = 0; round < g_rounds; ++round) {
    auto host_run = [&] {
      hosts.push_back(measured([&] { return host_solver(p, kind); }));
      if (kind == qvf_kind_assignment) pairs = hosts.back().pairs;
    };
    auto bare_run = [&] { bares.push_back(measured([&] { return bare_lemon(p, kind, pairs); })); };
    if (round % 2 == 0 || pairs == 0) {
      host_run();
      bare_run();
    } else {
      bare_run();
      host_run();
    }
  }
  const Measure host = typical(hosts), bare = typical(bares);
  std::printf("%s: %.0f arcs, %d nodes\n", what, arcs, p.nodes);
  std::printf("  host solver : %8.3f s (built in %.3f)  %6.1f bytes/arc  objective %.17g\n", host.seconds, host.built,
              static_cast<double>(host.peak) / arcs, host.objective);
  std::printf("  bare LEMON  : %8.3f s (built in %.3f)  %6.1f bytes/arc  objective %.17g\n", bare.seconds, bare.built,
              static_cast<double>(bare.peak) / arcs, bare.objective);
  std::printf("  ratio       : %8.3f time  %6.3f memory  objective difference %.3g relative\n",
              host.seconds / bare.seconds, static_cast<double>(host.peak) / static_cast<double>(bare.peak),
              std::fabs(host.objective - bare.objective) / std::max(1e-300, std::fabs(bare.objective)));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  int32_t treated = 0, controls = 0;
  double caliper = 0;
  std::string shape = "both";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--treated")
      treated = std::atoi(argv[i + 1]);
    else if (key == "--controls")
      controls = std::atoi(argv[i + 1]);
    else if (key == "--caliper")
      caliper = std::atof(argv[i + 1]);
    else if (key == "--shape")
      shape = argv[i + 1];
    else if (key == "--count")
      g_count_only = std::atoi(argv[i + 1]) != 0;
    else if (key == "--rounds")
      g_rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  zuv::Host host;
  if (shape != "full") {
    const int32_t nt = treated ? treated : 5000, nc = controls ? controls : 3 * nt;
    const double cal = caliper > 0 ? caliper : 0.02;
    char what[128];
    std::snprintf(what, sizeof what, "optimal 1:1, %d x %d, caliper %.3g SD", nt, nc, cal);
    compare(what, optimal_problem(nt, nc, cal), qvf_kind_assignment);
  }
  if (shape != "optimal") {
    const int32_t nt = treated ? treated : 5000, nc = controls ? controls : 3 * nt;
    const double cal = caliper > 0 ? caliper : 0.02;
    char what[128];
    std::snprintf(what, sizeof what, "full KMAX=3 KMAXTREATED=2, %d x %d, caliper %.3g SD", nt, nc, cal);
    compare(what, full_problem(nt, nc, cal), qvf_kind_mincost);
  }
  return 0;
}
