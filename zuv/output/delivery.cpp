/*
 * Grows one step's output tree. open_groups_ lists the open groups from outermost to innermost,
 * and its last entry decides where new nodes land.
 */
#include "zuv/output/delivery.h"

#include <algorithm>

#include "zuv/runtime/host.h"

namespace zuv {

OutputState::OutputState() : tree_(std::make_shared<OutputTree>()) {}

void *OutputState::interface_handle() {
  if (interface_ == nullptr) interface_ = &make<OutputInterface>();
  return &interface_->handle;
}

OutputNodes &OutputState::current_nodes() {
  return open_groups_.empty() ? tree_->nodes : open_groups_.back()->node->children;
}

Group &OutputState::open_group(std::string name, std::string label) {
  // The node is added before the group is pushed, so it lands in the enclosing group.
  GroupNode &node = add_node(GroupNode{std::move(name), std::move(label), {}});
  Group &group = make<Group>();
  group.node = &node;
  open_groups_.push_back(&group);
  return group;
}

void OutputState::close_group(Group &group) {
  if (!group.open) return;
  auto it = std::find(open_groups_.begin(), open_groups_.end(), &group);
  // With A, B and C open, closing B also closes C and leaves A.
  for (auto inner = it; inner != open_groups_.end(); ++inner) (*inner)->open = false;
  open_groups_.erase(it, open_groups_.end());
}

OutputState &output_state() { return Host::current().require_step().state<OutputState>(); }

}  // namespace zuv
