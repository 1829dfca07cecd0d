/*
 * Supplies the effect parser with statements built in memory and reads back the effects it leaves.
 * The variable table sits in two file-level deques because the look-up hooks get no Statements
 * pointer, so constructing another Statements replaces the table for both. The constructor fills
 * the table, links the nodes to the control block and starts the parser state; set_list and term
 * then prepare input, and vector_names reads the result.
 */
#include "tests/levels/effect_fixture.h"

#include <cstring>
#include <deque>

#include "frame/globals.h"

namespace levels_test {
namespace {

std::deque<Var> g_vars;
// Each descriptor's name points into a string of g_vars, so that table must stay unchanged while
// descriptors are in use.
std::deque<qvvardesc> g_descs;

qvvardesc *table_info(void *, int32_t varnum) { return Statements::descriptor(varnum); }

// Ignores case but needs equal length; the first match gives its index plus one, and 0 means no
// match.
int32_t table_find(void *, const char *name, int32_t length) {
  for (size_t i = 0; i < g_vars.size(); ++i) {
    const std::string &v = g_vars[i].name;
    if (static_cast<int32_t>(v.size()) == length && strncasecmp(v.data(), name, length) == 0) {
      return static_cast<int32_t>(i + 1);
    }
  }
  return 0;
}

void name_node(qvstmt *node, const char *name, std::vector<qvstmtslot> *slots, int32_t n) {
  std::memset(node->name, ' ', sizeof node->name);
  std::memcpy(node->name, name, std::strlen(name));
  // One extra slot lets slot numbers 1 to n index directly: 64 gives indexes 0 to 64.
  slots->assign(static_cast<size_t>(n) + 1, qvstmtslot{});
  node->slots = slots->data();
  node->nslots = n;
}

}  // namespace

Statements::Statements(std::vector<Var> vars, int32_t namelimit) {
  g_vars.assign(vars.begin(), vars.end());
  g_descs.clear();
  for (size_t i = 0; i < g_vars.size(); ++i) {
    qvvardesc d{};
    d.varnum = static_cast<int32_t>(i + 1);
    d.type = g_vars[i].type;
    d.length = g_vars[i].length;
    d.fmtwidth = g_vars[i].fmtwidth;
    d.fmtnamelen = g_vars[i].fmtwidth != 0 ? 4 : 0;
    d.name = g_vars[i].name.c_str();
    d.namelen = static_cast<int16_t>(g_vars[i].name.size());
    g_descs.push_back(d);
  }
  zpool *task = qrn_host->task->pool;
  ctl_ = static_cast<zparsectl *>(task->alloc(task, sizeof(zparsectl), zpool_zero));
  qrn_host->task->parse->ctl = ctl_;
  name_node(&main_, "QUARNEL", &main_slots_, 64);
  name_node(&model_, "PSMODEL", &model_slots_, 32);
  main_.next = &model_;
  ctl_->first = &main_;
  ctl_->current = &model_;
  ctl_->effslot = 23;
  state_ = zeffstart(namelimit, 1);
  state_->findvar = table_find;
  state_->varinfo = table_info;
  // Matches the main node's 65 slots, since set_list uses one unchecked index for both.
  lists_.resize(65);
}

qvvardesc *Statements::descriptor(int32_t varnum) {
  if (varnum < 1 || varnum > static_cast<int32_t>(g_descs.size())) return nullptr;
  return &g_descs[static_cast<size_t>(varnum - 1)];
}

void Statements::set_list(int32_t slot, const std::vector<int32_t> &varnums) {
  // The slot only points at the numbers, so this copy must outlive its use.
  lists_[static_cast<size_t>(slot)] = varnums;
  qvstmtslot &s = main_slots_[static_cast<size_t>(slot)];
  s.given = 1;
  s.type = qvslot_varlist;
  s.elemsize = 4;
  s.n.count = static_cast<int32_t>(varnums.size());
  s.n.capacity = s.n.count;
  s.data = lists_[static_cast<size_t>(slot)].data();
}

zeffspec *Statements::term(const std::vector<std::pair<int32_t, int32_t>> &members) {
  zeffspec *e = static_cast<zeffspec *>(
      qrn_host->hostpool->alloc(qrn_host->hostpool, sizeof(zeffspec), zpool_zero));
  // The pair's order is swapped in the call: {2, 0} adds entry 0 with role 2.
  for (const auto &[role, entry] : members) zeffaddvar(entry, e, role, nullptr);
  return e;
}

std::vector<std::string> Statements::vector_names() {
  std::vector<std::string> out;
  const qvstmtslot &s = model_slots_[23];
  auto *effects = static_cast<zeffspec *const *>(s.data);
  for (int32_t i = 0; i < s.n.count; ++i) out.push_back(name_of(effects[i]));
  return out;
}

int32_t Statements::vector_count() { return model_slots_[23].n.count; }

std::string name_of(const zeffspec *e) {
  // The length bounds the copy, so no terminator is needed.
  return e->name != nullptr ? std::string(e->name, static_cast<size_t>(e->namelen)) : "(none)";
}

}  // namespace levels_test
