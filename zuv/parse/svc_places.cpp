// qvslotplace and qvflagplace: the procedure names the statement token that its next
// messages are about, and the host puts that token's line and column in front of them.
#include <optional>

#include "zuv/runtime/families.h"
#include "zuv/runtime/host.h"

namespace zuv {
namespace {

// A slot of a node that the parser built; none for anything else.
const qvstmtslot *slot_of(const qvstmt *node, int32_t slot) {
  if (slot < 0 || slot > node->nslots || node->slots == nullptr) return nullptr;
  return &node->slots[slot];
}

// Slot -1 is the statement itself; item -1 the slot as a whole. An item without a place of
// its own takes that of its slot; a slot the statements never gave has none (its node's
// keyword could be another statement's).
void svc_slotplace(const qvstmt *node, int32_t slot, int32_t item) {
  if (node == nullptr) {
    // The clearing call comes from a destructor, also while a step failure unwinds.
    if (Step *step = Host::current().step()) step->set_message_place(std::nullopt);
    return;
  }
  Step &step = Host::current().require_step();
  const StatementPlaces &places = step.places();
  std::optional<Place> at = places.node(node);
  if (at && slot >= 0) {
    const qvstmtslot *s = slot_of(node, slot);
    at = s != nullptr ? places.slot(s) : std::nullopt;
    if (s != nullptr) {
      if (auto one = places.item(s, item)) at = one;
    }
  }
  step.set_message_place(at);
}

void svc_flagplace(const qvstmt *node, int32_t flag) {
  Step &step = Host::current().require_step();
  const StatementPlaces &places = step.places();
  std::optional<Place> at = places.node(node) ? places.flag(node, flag) : std::nullopt;
  step.set_message_place(at);
}

}  // namespace

void install_place_services(ServiceTable &t) {
  t.install<qvservice::qvslotplace>(svc_slotplace);
  t.install<qvservice::qvflagplace>(svc_flagplace);
}

}  // namespace zuv
