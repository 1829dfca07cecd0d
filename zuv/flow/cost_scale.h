// Integer costs for the network simplex: the solver's potentials are sums of costs along paths
// of at most all the nodes, and it keeps an artificial cost of half the 64-bit range beside
// them, so scaled costs times the node count stay below 2^58.
#pragma once

#include <cstdint>

namespace zuv::flow {

// The power of two by which costs of at most largest (in absolute value) are multiplied for a
// network of the given number of nodes; 1 when every cost is 0.
double cost_scale(double largest, int64_t nodes);

// A cost scaled and rounded to the nearest integer.
int64_t scaled_cost(double cost, double scale);

}  // namespace zuv::flow
