// Shape checks of balanced trees made of ztrenode heads, for the tree tests of module and host.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "host/tree.h"

namespace zuv::test {

struct TreeShape {
  std::vector<const ztrenode *> inorder;  // the nodes in in-order
  int height = 0;
  std::string fault;  // empty when every balance is the height difference and within -1..1
};

namespace detail {
inline int walk_tree(const ztrenode *n, TreeShape &shape, int depth) {
  if (n == nullptr) return 0;
  if (depth > 200) {
    shape.fault = "deeper than 200 levels";
    return 0;
  }
  const int hl = walk_tree(n->left, shape, depth + 1);
  shape.inorder.push_back(n);
  const int hr = walk_tree(n->right, shape, depth + 1);
  if (shape.fault.empty() && (n->balance != hr - hl || std::abs(hr - hl) > 1)) {
    shape.fault = "node " + std::to_string(shape.inorder.size() - 1) + " has balance " + std::to_string(n->balance) +
                  " for heights " + std::to_string(hl) + "/" + std::to_string(hr);
  }
  return 1 + (hl > hr ? hl : hr);
}
}  // namespace detail

inline TreeShape tree_shape(const ztrenode *root) {
  TreeShape shape;
  shape.height = detail::walk_tree(root, shape, 0);
  return shape;
}

}  // namespace zuv::test
