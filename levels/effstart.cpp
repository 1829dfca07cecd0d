// The parse state of a model statement, the action routine the host parser calls for the
// grammar's effect actions, and the collection of EFFECT-statement names.
#include <cmath>
#include <cstring>

#include "base/globals.h"
#include "base/messages.h"
#include "base/services.h"
#include "base/text.h"
#include "host/failure.h"
#include "levels/effactions.h"
#include "levels/effintern.h"

extern "C" {

// Creates the parse state and hangs it on the control block. If the allocation fails, effstate
// becomes null and zeffaction then ignores every action.
zeffparse *zeffstart(int32_t namelimit, int32_t defslot) {
  zparsectl *ctl = zeffctl();
  zeffparse *ep = static_cast<zeffparse *>(zpoolalloc(zeffpool(), sizeof(zeffparse)));
  if (ep != nullptr) {
    ep->namelimit = namelimit;
    ep->defslot = defslot;
    // Each tail starts at the address of its own head, which is the state of an empty list.
    ep->termtail = &ep->termhead;
    ep->chaintail = &ep->chainhead;
  }
  if (ctl != nullptr) {
    // An action routine that is already installed stays in place.
    if (ctl->action == nullptr) ctl->action = zeffaction;
    ctl->effstate = ep;
  }
  return ep;
}

int32_t zeffhook(zparsectl *ctl) {
  if (ctl->action == nullptr) ctl->action = zeffaction;
  return 0;
}

}  // extern "C"

namespace {

// Collects the names of the step's EFFECT statements before the first effect action. Returns
// 0 to go on with the action, 1 after a failure.
int32_t collect_effect_names(zparsectl *ctl, zeffparse *ep) {
  // The first pass counts the statements to size the table, the second fills it. Both stop at the
  // first MODEL statement, and the blank in "EFFECT " keeps longer words that start alike from
  // matching.
  int32_t count = 0;
  for (qvstmt *s = ctl->first; s != nullptr && !zeffstmtis(s, "MODEL", 0); s = s->next) {
    if (std::memcmp(s->name, "EFFECT ", 7) != 0) continue;
    qvstmtslot *names = zeffslot(s, zeff_slot_effectname);
    // prepass is still 0 on this way out, so the next action repeats the collection.
    if (names == nullptr || names->data == nullptr) return 0;  // not read yet: try again
    ++count;
  }
  // Set before the names are checked, so the pass runs once even if it ends in an error.
  ep->prepass = 1;
  if (count == 0) return 0;

  ep->ceftab = static_cast<char **>(zpoolalloc(zeffpool(), count * int64_t{sizeof(char *)}));
  if (ep->ceftab == nullptr) qvfail(qvrc_nomem, 0);
  for (qvstmt *s = ctl->first; s != nullptr && !zeffstmtis(s, "MODEL", 0); s = s->next) {
    if (std::memcmp(s->name, "EFFECT ", 7) != 0) continue;
    const char *name = nullptr;
    int32_t len = 0;
    if (zeffnameat(zeffslot(s, zeff_slot_effectname)->data, 0, &name, &len) != 0) continue;
    int32_t varnum = 0;
    if (ctl->dataset != nullptr) qvvarfind(ctl->dataset, name, len, &varnum, 0);
    // The data set is searched before the effect names in zeffvarnum, so an effect that shares a
    // variable's name could not be reached.
    if (varnum != 0) {
      qvmsg(qvcat_effects, msg_effect_statement_name_is_variable, len, name);
      zeffstatus(qvrc_stmtfail);
      return 1;
    }
    for (int32_t j = 0; j < ep->cefcount; ++j) {
      if (zstrlen(ep->ceftab[j]) == len && zcollcmp(ep->ceftab[j], len, name, len, nullptr) == 0) {
        qvmsg(qvcat_effects, msg_effect_statement_name_repeated, len, name);
        zeffstatus(qvrc_stmtfail);
        return 1;
      }
    }
    char *copy = static_cast<char *>(zpoolalloc(zeffpool(), len + 1));
    if (copy == nullptr) qvfail(qvrc_nomem, 0);
    std::memcpy(copy, name, static_cast<size_t>(len));
    // The position in the table fixes the number zeffvarnum gives the name: zeff_cefbase minus the
    // index.
    ep->ceftab[ep->cefcount++] = copy;
  }
  return 0;
}

// The order limit of "@ n", truncated to an integer.
int32_t order_limit(const qvtoken *token) {
  // A missing token leaves 0.
  double v = 0;
  if (token != nullptr) qvtoknum(token, &v);
  // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
  // The two limits likewise keep large values out of the cast; 2.9 becomes 2.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483647.0) return -2147483647;
  return static_cast<int32_t>(v);
}

// Form counts and order limit belong to one item and are reset together.
void clear_item_forms(zeffparse *ep) {
  std::memset(ep->listforms, 0, sizeof ep->listforms);
  ep->maxorder = 0;
}

// A non-empty chain means effects have already been resolved against the earlier declarations, so
// the statement named by word is refused.
void refuse_after_effects(zeffparse *ep, const char *word) {
  if (ep->chainhead == nullptr) return;
  qvmsg(qvcat_effects, msg_effect_statement_after_effects, zstrlen(word), word);
  zeffstatus(qvrc_stmtfail);
}

void close_tree_pools(zeffparse *ep) {
  if (ep->treepool != nullptr) qvpooldel(ep->treepool);
  if (ep->itempool != nullptr) qvpooldel(ep->itempool);
  // Cleared so that a second call does not delete the same pools again.
  ep->treepool = ep->itempool = nullptr;
}

void open_tree_pool(zpool **pool) {
  if (qvpoolopen(pool, nullptr, 1024, 6, qrn_host->task->handle) != 0 || *pool == nullptr) {
    qvfail(qvrc_nomem, 0);
  }
}

// Closing the old pools first makes it harmless to switch the trees on twice.
void trees_on(zeffparse *ep) {
  ep->treesactive = 1;
  close_tree_pools(ep);
  open_tree_pool(&ep->treepool);
  open_tree_pool(&ep->itempool);
  // The old roots point into deleted pools; null roots make each slot tree be rebuilt from its
  // slot on first use.
  ep->stmttree = ep->chaintree = ep->slot1tree = ep->slot2tree = ep->singletree = nullptr;
}

void trees_off(zeffparse *ep) {
  close_tree_pools(ep);
  ep->stmttree = ep->chaintree = ep->slot1tree = ep->slot2tree = ep->singletree = nullptr;
  // From here slot_find goes back to scanning the slots.
  ep->treesactive = 0;
}

}  // namespace

extern "C" {

// Returns 0 in every case. Failures travel through the error status of the control block, and once
// it is set all later actions are skipped.
int32_t zeffaction(void *parse, int32_t code, int32_t subcode, void *token) {
  zparsectl *ctl = zeffctl();
  if (ctl == nullptr || ctl->errors != 0 || ctl->effstate == nullptr) return 0;
  zeffparse *ep = static_cast<zeffparse *>(ctl->effstate);
  if (!ep->prepass && collect_effect_names(ctl, ep) != 0) return 0;
  ep->action = code;
  const qvtoken *tok = static_cast<const qvtoken *>(token);

  switch (code) {
    case 0: zeffact_begin(ep); break;
    case 1: zeffact_cross(ep, parse, tok); break;
    case 2: zeffact_nest(ep, tok); break;
    case 3: zeffact_value(ep); break;
    case 4: zeffact_close(ep); break;
    case 5:
      // An empty term list means this term opens a new item, so counts left from before are
      // dropped. Later terms of the item keep them.
      if (ep->termhead == nullptr) clear_item_forms(ep);
      zeffact_term(ep);
      break;
    case 6:
      // The forms are cleared after the item is handled, so that zeffact_item still finds the
      // counts and limit of its own item.
      zeffact_item(ep);
      clear_item_forms(ep);
      break;
    case 7: {
      ep->stmtmode = subcode;
      qvstmtslot *s = zeffslot(ctl->first, ep->defslot);
      // Remembers how many variables the slot held when the statement began.
      ep->regstart = s != nullptr ? s->n.count : 0;
      break;
    }
    case 8: ep->needeffect = subcode; break;
    case 9:
      if (ep->cur != nullptr) ep->cur->kind = subcode;
      break;
    case 10:
      if (ep->termhead == nullptr) clear_item_forms(ep);
      // The subcode indexes listforms, so values outside the array are ignored.
      if (subcode >= 0 && subcode < zform_count) ep->listforms[subcode] += 1;
      break;
    case 11:
      refuse_after_effects(ep, ep->factorslot != 0                  ? "FACTORS"
                               : ep->defslot == qrn_slot_continuous ? "CLASS"
                                                                    : "DIRECT");
      break;
    case 12: {
      ep->maxorder = order_limit(tok);
      int32_t forms = 0;
      for (int32_t f = 0; f < zform_count; ++f) forms += ep->listforms[f];
      // A limit has meaning only for an item with list forms. With counts adding up to 1 or more
      // "@ 2" keeps 2; with 0 it draws a message and the limit returns to 0.
      if (forms == 0) {
        qvmsg(qvcat_effects, msg_effect_order_limit_ignored);
        ep->maxorder = 0;
      }
      break;
    }
    // A nonzero value switches name resolution to the factor list in that slot of the first
    // statement.
    case 13: ep->factorslot = subcode; break;
    case 14: refuse_after_effects(ep, "EFFECT"); break;
    case 16: trees_on(ep); break;
    case 17: trees_off(ep); break;
    default: break;
  }
  return 0;
}

}  // extern "C"
