// Where the tokens behind a step's statement nodes were written: the statement keyword of each
// node, the token that gave each value slot, each list item and each flag. The procedure's
// checks after the parse name one of them, and their messages carry its line and column.
#pragma once

#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/parse.h"

namespace zuv {

using Place = std::pair<int, int>;  // line, column

class StatementPlaces {
 public:
  void note_node(const qvstmt *node, Place keyword) { nodes_[node] = keyword; }
  // The place of a node's statement keyword; none for a pointer that is not a node of ours.
  std::optional<Place> node(const qvstmt *node) const {
    auto it = nodes_.find(node);
    return it == nodes_.end() ? std::nullopt : std::optional<Place>(it->second);
  }

  // A slot given again keeps the place of its last value, which is the one it holds.
  void note_slot(const qvstmtslot *slot, Place at) { slots_[slot] = at; }
  // Item index of a list slot; an index written again (a list cut back and refilled) takes
  // the new place.
  void note_item(const qvstmtslot *slot, int index, Place at) {
    if (index < 0) return;
    std::vector<std::optional<Place>> &items = items_[slot];
    if (items.size() <= static_cast<size_t>(index)) items.resize(static_cast<size_t>(index) + 1);
    items[static_cast<size_t>(index)] = at;
  }
  void note_flag(const qvstmt *node, int flag, Place at) { flags_[{node, flag}] = at; }

  std::optional<Place> slot(const qvstmtslot *slot) const {
    auto it = slots_.find(slot);
    return it == slots_.end() ? std::nullopt : std::optional<Place>(it->second);
  }
  std::optional<Place> item(const qvstmtslot *slot, int index) const {
    auto it = items_.find(slot);
    if (it == items_.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return std::nullopt;
    return it->second[static_cast<size_t>(index)];
  }
  std::optional<Place> flag(const qvstmt *node, int flag) const {
    auto it = flags_.find({node, flag});
    return it == flags_.end() ? std::nullopt : std::optional<Place>(it->second);
  }

 private:
  std::unordered_map<const qvstmt *, Place> nodes_;
  std::unordered_map<const qvstmtslot *, Place> slots_;
  std::unordered_map<const qvstmtslot *, std::vector<std::optional<Place>>> items_;
  std::map<std::pair<const qvstmt *, int>, Place> flags_;
};

}  // namespace zuv
