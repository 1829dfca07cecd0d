/*
 * Sets up by hand the parse state that effect code reads: two linked statement nodes with their
 * slots, and an open input data set, hung on the current task. The constructor needs qrn_host and
 * its task in place; lists and terms are then added, and the names read back from the effects
 * slot.
 */
#include "tests/support/effect_fixture.h"
#include "zuv/runtime/session.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/globals.h"
#include "statement_names.h"
#include "zuv/data/datasets.h"

namespace levels_test {
namespace {

// Blank-pads the name without a terminator, so it must fit the field. The extra slot makes index n
// valid.
void name_node(qvstmt *node, const char *name, std::vector<qvstmtslot> *slots, int32_t n) {
  std::memset(node->name, ' ', sizeof node->name);
  std::memcpy(node->name, name, std::strlen(name));
  slots->assign(static_cast<size_t>(n) + 1, qvstmtslot{});
  node->slots = slots->data();
  node->nslots = n;
}

}  // namespace

LevelsHost::LevelsHost() { session().set_library("LEVELS", zuv::test::source_path("tests/fixtures/levels")); }

// The control block points into this object's own nodes, so the object must stay in place while
// that block is used.
Statements::Statements(int32_t namelimit) {
  zpool *task = qrn_host->task->pool;
  ctl_ = static_cast<zparsectl *>(task->alloc(task, sizeof(zparsectl), zpool_zero));
  qrn_host->task->parse->ctl = ctl_;
  std::string why;
  ctl_->dataset = zuv::data::open_input("LEVELS", "STUDY", &why);
  if (ctl_->dataset == nullptr) ADD_FAILURE() << "LEVELS.STUDY: " << why;
  name_node(&main_, "QUARNEL", &main_slots_, 64);
  name_node(&model_, "PSMODEL", &model_slots_, 32);
  main_.next = &model_;
  ctl_->first = &main_;
  ctl_->current = &model_;
  ctl_->effslot = qrn_slot_model_effects;
  state_ = zeffstart(namelimit, qrn_slot_continuous);
  lists_.resize(65);
}

// The slot points at the copy kept in lists_, so varnums need not outlive the call; slot must be 0
// to 64.
void Statements::set_list(int32_t slot, const std::vector<int32_t> &varnums) {
  lists_[static_cast<size_t>(slot)] = varnums;
  qvstmtslot &s = main_slots_[static_cast<size_t>(slot)];
  s.given = 1;
  s.type = qvslot_varlist;
  s.elemsize = 4;
  s.n.count = static_cast<int32_t>(varnums.size());
  s.n.capacity = s.n.count;
  s.data = lists_[static_cast<size_t>(slot)].data();
}

// Pairs are (role, entry), the reverse of the order zeffaddvar takes them.
zeffspec *Statements::term(const std::vector<std::pair<int32_t, int32_t>> &members) {
  zeffspec *e = static_cast<zeffspec *>(qrn_host->hostpool->alloc(qrn_host->hostpool, sizeof(zeffspec), zpool_zero));
  for (const auto &[role, entry] : members) zeffaddvar(entry, e, role, nullptr);
  return e;
}

std::vector<std::string> Statements::vector_names() {
  std::vector<std::string> out;
  const qvstmtslot &s = model_slots_[qrn_slot_model_effects];
  auto *effects = static_cast<zeffspec *const *>(s.data);
  for (int32_t i = 0; i < s.n.count; ++i) out.push_back(name_of(effects[i]));
  return out;
}

int32_t Statements::vector_count() { return model_slots_[qrn_slot_model_effects].n.count; }

std::string name_of(const zeffspec *e) {
  return e->name != nullptr ? std::string(e->name, static_cast<size_t>(e->namelen)) : "(none)";
}

}  // namespace levels_test
