// The flow solver against SciPy: assignments against linear_sum_assignment (rows repeated K
// times, forbidden pairs at a big M, so the largest number of pairs comes first) and
// minimum-cost flows against linprog, from tests/fixtures/flow (make_flow.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/test_host.h"
#include "tests/zuv/flow/flow_client.h"
#include "zuv/runtime/step.h"

namespace {

using zuv::test::FlowArc;
using zuv::test::FlowClient;
using zuv::test::FlowSupply;
using zuv::test::TestHost;

// One problem of the fixture and the answer expected for it; pairs is compared only for
// assignments, and pairs and objective only where state is solved.
struct Reference {
  std::string name;
  int32_t kind = 0, state = 0;
  int64_t pairs = 0;
  double objective = 0;
  std::vector<FlowArc> arcs;
  std::vector<FlowSupply> supplies;
};

// Reads word by word, so the two counts must be known before the arcs and supplies that follow
// them. A file that cannot be opened gives an empty list, which the caller's check of the count
// turns into a failure.
std::vector<Reference> read_references() {
  std::ifstream in(zuv::test::source_path("tests/fixtures/flow/flow.txt"));
  std::vector<Reference> out;
  std::string word;
  while (in >> word) {
    EXPECT_EQ("case", word);
    Reference r;
    size_t narcs = 0, nsupplies = 0;
    in >> r.name >> r.kind >> r.state >> r.pairs >> r.objective >> narcs >> nsupplies;
    r.arcs.resize(narcs);
    for (FlowArc &a : r.arcs) in >> a.tail >> a.head >> a.cost >> a.capacity;
    r.supplies.resize(nsupplies);
    for (FlowSupply &s : r.supplies) in >> s.node >> s.amount;
    out.push_back(std::move(r));
  }
  return out;
}

// Tails and heads are counted in one map, so a node may appear once in the whole solution, on
// either side: a second use makes its count 2 and fails.
void expect_assignment(FlowClient &c, const Reference &r) {
  const std::vector<qvgarc *> solution = c.solution();
  EXPECT_EQ(r.pairs, static_cast<int64_t>(solution.size())) << r.name;
  std::map<int64_t, int> used;
  double sum = 0;
  for (qvgarc *arc : solution) {
    int64_t tail = -1, head = -1;
    ASSERT_EQ(0u, c.gm->qvg_arcends(arc, &tail, &head));
    EXPECT_EQ(1, ++used[tail]) << r.name << ": tail " << tail;
    EXPECT_EQ(1, ++used[head]) << r.name << ": head " << head;
    sum += c.gm->qvg_getarc(arc, c.set, qvg_attr_cost, 1.0);
  }
  EXPECT_NEAR(r.objective, sum, 1e-9 * r.objective) << r.name;
}

void expect_feasible_flow(FlowClient &c, const Reference &r) {
  const std::vector<double> flows = c.flows();
  // Flows are matched to arcs by position, so the sizes must agree before any indexing.
  ASSERT_EQ(r.arcs.size(), flows.size()) << r.name;
  std::map<int64_t, double> balance;
  for (const FlowSupply &s : r.supplies) balance[s.node] += s.amount;
  for (size_t a = 0; a < flows.size(); ++a) {
    EXPECT_GE(flows[a], 0) << r.name;
    // A negative capacity stands for no upper bound.
    if (r.arcs[a].capacity >= 0) {
      EXPECT_LE(flows[a], r.arcs[a].capacity) << r.name;
    }
    balance[r.arcs[a].tail] -= flows[a];
    balance[r.arcs[a].head] += flows[a];
  }
  // What a node supplies and receives, less what it sends, must be exactly 0: a supply of 5 with 5
  // sent leaves 0, as does a demand of -5 with 5 received. Nodes without a supply start at 0.
  for (const auto &[node, left] : balance) EXPECT_EQ(0, left) << r.name << ": node " << node;
}

TEST(FlowAgainstSciPy, TotalsOfEveryReferenceProblem) {
  const std::vector<Reference> refs = read_references();
  ASSERT_EQ(13u, refs.size());
  TestHost t;
  t.run([&] {
    for (const Reference &r : refs) {
      FlowClient c(r.kind);
      ASSERT_TRUE(c.ready()) << r.name;
      ASSERT_TRUE(c.build(r.arcs, r.supplies)) << r.name;
      ASSERT_EQ(0u, c.solve()) << r.name;
      ASSERT_EQ(r.state, c.state()) << r.name;
      // Without a solution, the matching state is all there is to compare.
      if (r.state != qvf_state_solved) continue;
      // The tolerance is relative, and fabs keeps it from going negative when the total cost is.
      EXPECT_NEAR(r.objective, c.objective(), 1e-9 * std::fabs(r.objective)) << r.name;
      if (r.kind == qvf_kind_assignment)
        expect_assignment(c, r);
      else
        expect_feasible_flow(c, r);
    }
  });
  EXPECT_FALSE(t.last_step().failed());
}

}  // namespace
