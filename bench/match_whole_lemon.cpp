// Bare LEMON NetworkSimplex on the whole network of an optimal 1:1 matching, as a yardstick
// for the procedure: reads the treatment and the logit of the score of each unit (a CSV with
// the columns treat and lps, as bench/match_vs_lemon.sh writes it for PSDATA LPS=), pairs every
// treated unit with every control within the caliper (an absolute width on the logit), and
// solves the assignment the host's solver builds (a source feeding the treated units, the
// controls feeding a sink, a bypass that outweighs every augmenting path), on the same integer
// costs. Prints the pairs, the time to build the network and the time of the simplex's run.
//
//   bench_match_whole_lemon FILE.csv CALIPER
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include "zuv/flow/cost_scale.h"

namespace {

using Graph = lemon::SmartDigraph;
using Simplex = lemon::NetworkSimplex<Graph, int64_t, int64_t>;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE.csv CALIPER\n", argv[0]);
    return 2;
  }
  const double width = std::atof(argv[2]);
  std::ifstream in(argv[1]);
  std::string line;
  std::getline(in, line);  // treat,lps
  std::vector<double> treated, controls;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string t, x;
    std::getline(fields, t, ',');
    std::getline(fields, x, ',');
    (t == "1" ? treated : controls).push_back(std::stod(x));
  }
  const Clock::time_point start = Clock::now();
  std::sort(controls.begin(), controls.end());
  const auto nt = static_cast<int64_t>(treated.size()), nc = static_cast<int64_t>(controls.size());
  struct Pair {
    int32_t t, c;
    double d;
  };
  std::vector<Pair> pairs;
  double largest = 0;
  for (int64_t i = 0; i < nt; ++i) {
    const double x = treated[i];
    for (auto it = std::lower_bound(controls.begin(), controls.end(), x - width);
         it != controls.end() && *it <= x + width; ++it) {
      pairs.push_back({static_cast<int32_t>(i), static_cast<int32_t>(it - controls.begin()), std::fabs(*it - x)});
      largest = std::max(largest, pairs.back().d);
    }
  }
  const int64_t most = std::min(nt, nc), nodes = nt + nc;
  const double scale = zuv::flow::cost_scale(largest, nodes + 2 + 2 * most + 2);
  Graph g;
  g.reserveNode(static_cast<int>(nodes + 2));
  g.reserveArc(static_cast<int>(pairs.size() + nodes + 1));
  for (int64_t v = 0; v < nodes; ++v) g.addNode();
  const Graph::Node source = g.addNode(), sink = g.addNode();
  for (const Pair &p : pairs) g.addArc(g.nodeFromId(p.t), g.nodeFromId(static_cast<int>(nt + p.c)));
  for (int64_t i = 0; i < nt; ++i) g.addArc(source, g.nodeFromId(static_cast<int>(i)));
  for (int64_t k = 0; k < nc; ++k) g.addArc(g.nodeFromId(static_cast<int>(nt + k)), sink);
  const Graph::Arc bypass = g.addArc(source, sink);
  // The maps are made once the arcs are there: a map's entries for arcs added later are 0.
  Graph::ArcMap<int64_t> cost(g, 0), cap(g, 1);
  for (size_t j = 0; j < pairs.size(); ++j)
    cost[g.arcFromId(static_cast<int>(j))] = zuv::flow::scaled_cost(pairs[j].d, scale);
  cost[bypass] = (2 * most + 2) * zuv::flow::scaled_cost(largest, scale) + 1;
  cap[bypass] = most;
  Simplex ns(g);
  ns.costMap(cost).upperMap(cap).stSupply(source, sink, most);
  const double built = seconds_since(start);
  const Clock::time_point run_start = Clock::now();
  const Simplex::ProblemType type = ns.run(Simplex::BLOCK_SEARCH);
  const double run = seconds_since(run_start);
  int64_t matched = 0;
  double total = 0;
  for (size_t j = 0; j < pairs.size(); ++j) {
    if (ns.flow(g.arcFromId(static_cast<int>(j))) == 0) continue;
    ++matched;
    total += pairs[j].d;
  }
  std::printf("treated %lld controls %lld pairs %zu: %s, %lld matched, total distance %.6f\n",
              static_cast<long long>(nt), static_cast<long long>(nc), pairs.size(),
              type == Simplex::OPTIMAL ? "optimal" : "not solved", static_cast<long long>(matched), total);
  std::printf("build %.2f s, simplex %.2f s, together %.2f s\n", built, run, built + run);
  return type == Simplex::OPTIMAL ? 0 : 1;
}
