// EFFECT statement nodes made by hand, as a grammar with an EFFECT statement would leave
// them: the name list in slot 1, numbers, variable lists, value lists, texts and flags.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "host/parse.h"

namespace levels_test {

// Builds one EFFECT statement node in memory: the constructor sets the name list and the kind in
// slot 2, and chained setters fill further slots. The node, its slots and their data all live
// inside this object and are linked by raw pointers, so it must outlive every use of node() and
// stay where it is.
class EffectStmt {
 public:
  explicit EffectStmt(const std::string &name, int32_t kind) {
    std::memset(node_.name, ' ', sizeof node_.name);
    std::memcpy(node_.name, "EFFECT", 6);
    // One entry more than nslots, so that slot numbers up to 26 index the array directly.
    slots_.assign(27, qvstmtslot{});
    node_.slots = slots_.data();
    node_.nslots = 26;
    // The name is stored as a length byte followed by its characters, without a terminator.
    chunk_.names[0] = static_cast<uint8_t>(name.size());
    std::memcpy(chunk_.names + 1, name.data(), name.size());
    slots_[1].given = 1;
    slots_[1].type = qvslot_names;
    slots_[1].n.count = 1;
    slots_[1].data = &chunk_;
    number(2, kind);
  }

  qvstmt *node() { return &node_; }

  EffectStmt &number(int32_t slot, double value, uint8_t given = 1) {
    slots_[static_cast<size_t>(slot)].given = given;
    slots_[static_cast<size_t>(slot)].n.num = value;
    return *this;
  }
  EffectStmt &vars(int32_t slot, const std::vector<int32_t> &list) {
    ints_.push_back(list);
    return array(slot, ints_.back().data(), static_cast<int32_t>(list.size()));
  }
  EffectStmt &values(int32_t slot, const std::vector<double> &list) {
    doubles_.push_back(list);
    return array(slot, doubles_.back().data(), static_cast<int32_t>(list.size()));
  }
  EffectStmt &text(int32_t slot, const std::string &t) {
    texts_.push_back(t);
    return array(slot, texts_.back().data(), static_cast<int32_t>(t.size()));
  }
  EffectStmt &flag(int32_t n) {
    // Flags count from the high bit of each byte: flag 10 sets 0x20 in byte 1.
    node_.flags[n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
    return *this;
  }
  // The list a slot holds now (the passes may shorten it).
  std::vector<int32_t> list(int32_t slot) const {
    // Reads the slot's current count, not the stored vector's size; valid only for slots filled by
    // vars().
    const qvstmtslot &s = slots_[static_cast<size_t>(slot)];
    const int32_t *p = static_cast<const int32_t *>(s.data);
    return std::vector<int32_t>(p, p + s.n.count);
  }

 private:
  EffectStmt &array(int32_t slot, void *data, int32_t count) {
    qvstmtslot &s = slots_[static_cast<size_t>(slot)];
    s.given = 1;
    s.n.count = count;
    s.data = data;
    return *this;
  }

  qvstmt node_{};
  std::vector<qvstmtslot> slots_;
  qvnamechunk chunk_{};
  // Deques, because push_back leaves earlier elements in place and the slots keep pointers into
  // them.
  std::deque<std::vector<int32_t>> ints_;
  std::deque<std::vector<double>> doubles_;
  std::deque<std::string> texts_;
};

}  // namespace levels_test
