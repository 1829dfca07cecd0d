// The effect chain of a step: the order of parsed effects, adding an effect once under the
// statement rules and the order limit, the effect vector of a statement, and the one-variable
// effects of a variable list.
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "base/text.h"
#include "host/failure.h"
#include "levels/effindex.h"
#include "levels/effintern.h"
#include "levels/efftrees.h"

namespace {

// Length decides before content: {9} sorts ahead of {1, 2} because it is shorter. Elements are
// looked at only when the lengths match, and the first differing pair then settles the order.
int32_t compare_lists(int32_t na, const int32_t *a, int32_t nb, const int32_t *b) {
  if (na != nb) return na > nb ? 1 : -1;
  for (int32_t i = 0; i < na; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

int32_t sign_of(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Walks the chain; a CONTRAST statement compares kinds by its own rule.
zeffspec *find_in_chain(zeffspec *head, const zeffspec *effect, int32_t contrast, double *count) {
  *count = 0;
  // A miss leaves *count at the chain's length, which ADDEFF tests against its limit and then
  // raises by one. A hit leaves the number of effects ahead of the match.
  for (zeffspec *c = head; c != nullptr; c = c->next) {
    if (zeffsem()) zeffdump(c);
    int32_t order = 0;
    zeffcmp(effect, c, contrast, &order);
    if (order == 0) return c;
    *count += 1;
  }
  return nullptr;
}

bool uses_variables(const zeffspec *e) { return e->ncont + e->ncross + e->nnest > 0; }

bool step_has_effect_statement() {
  for (const qvstmt *s = zeffctl()->first; s != nullptr; s = s->next) {
    const int32_t len = static_cast<int32_t>(zlenblank(s->name, 6));
    if (len == 6 && zcollcmp(s->name, 6, "EFFECT", 6, nullptr) == 0) return true;
  }
  return false;
}

// Clears the caller's pointer along with releasing the effect, so nothing reached through efa can
// use it afterwards.
void refuse_effect(zeffspec **efa) {
  zefffree(nullptr, *efa);
  *efa = nullptr;
  zeffstatus(qvrc_stmtfail);
}

// Statements whose vector may hold the same effect more than once; zeffstmtput skips its linear
// search for them.
bool keeps_repeats(const qvstmt *stmt) {
  return zeffstmtis(stmt, "CONTRAST", 0) || zeffstmtis(stmt, "ESTIMATE", 0) || zeffstmtis(stmt, "RESTRICT", 0) ||
         zeffstmtis(stmt, "SLICE", 1) || zeffstmtis(stmt, "TEST", 1);
}

// The effect is null when ADDEFF turned it down for its order, and then there is nothing to trace.
void trace_settled(const zeffspec *effect) {
  if (!zeffsem() || effect == nullptr) return;
  qvlogtext(effect->name, effect->name != nullptr ? effect->namelen : 0, 50);
  qvlogeol();
}

}  // namespace

extern "C" {

// The first difference decides, taken in the order continuous, crossed, nested, nested with
// values, the values themselves, then kind. The value loop stops as soon as r is set.
void zeffcmp(const zeffspec *a, const zeffspec *b, int32_t contrast, int32_t *order) {
  int32_t r = compare_lists(a->ncont, a->cont, b->ncont, b->cont);
  if (r == 0) r = compare_lists(a->ncross, a->cross, b->ncross, b->cross);
  if (r == 0) r = compare_lists(a->nnest, a->nest, b->nnest, b->nest);
  if (r == 0) r = compare_lists(a->nnestv, a->nestv, b->nnestv, b->nestv);
  if (r == 0 && a->nvalues != b->nvalues) r = a->nvalues > b->nvalues ? 1 : -1;
  for (int32_t i = 0; r == 0 && i < a->nvalues; ++i) {
    r = sign_of(zcmpblank(a->values[i].text, 16, b->values[i].text, 16));
  }
  if (r != 0) {
    *order = r;
    return;
  }
  const bool same_kind = a->kind == b->kind;
  // Under contrast the result depends on the kind and mark of b, so swapping the arguments can
  // change it. The chain walk passes the effect sought as a and the chained one as b. A plain a
  // against an unmarked zeff_respctx b gives 0 here, while without contrast their kinds would
  // order them.
  if (!contrast || (!same_kind && b->kind != zeff_respctx)) {
    *order = same_kind ? 0 : a->kind < b->kind ? -1 : 1;
    return;
  }
  // In a CONTRAST statement an effect marked by its statement never equals another.
  if (b->mark == zeff_stmtmark) {
    *order = a->mark < zeff_stmtmark ? -1 : 1;
  } else {
    *order = 0;
  }
}

// Returns 1 for a new effect, 0 when it was not taken and -1 when it was refused. On 0 the caller
// still owns the effect, and *found is the equal one or null when the order limit was passed. On
// -1 the effect has been released, *efa is null and *found is untouched.
int32_t ADDEFF(zeffspec **efa, zeffspec **efhead, zeffspec ***eftail, zeffspec **found, void **index, double *count,
               int32_t stmtmode) {
  zparsectl *ctl = zeffctl();
  zeffparse *ep = zeffstate();
  zeffspec *effect = *efa;
  const int32_t contrast = zeffstmtis(ctl->current, "CONTRAST", 0);
  const bool sem = zeffsem();
  if (sem) {
    // eftail holds the address of the last effect's next field, so stepping back by that field's
    // offset gives the effect itself.
    zeffspec *last = *efhead == nullptr
                         ? nullptr
                         : reinterpret_cast<zeffspec *>(reinterpret_cast<char *>(*eftail) - offsetof(zeffspec, next));
    qvlogprintf("%nADDEFF: Current effect ptr = *efa    = %12p", static_cast<void *>(effect));
    qvlogeol();
    qvlogprintf("ADDEFF: Head ptr           = *efhead = %12p", static_cast<void *>(*efhead));
    qvlogeol();
    qvlogprintf("ADDEFF: Tail ptr           = *eftail = %12p", static_cast<void *>(last));
    qvlogeol();
    qvlogprintf("ADDEFF: Search the effect chain:");
    qvlogeol();
  }

  // The walk stays for CONTRAST's own equality and for the trace of every comparison.
  zeffspec *equal =
      contrast || sem ? find_in_chain(*efhead, effect, contrast, count) : zeffindexfind(index, *efhead, effect, count);

  if (equal == nullptr) {
    if (*count >= 2147483647.0) {
      qvmsg(qvcat_effects, msg_effect_count_limit, 2147483647);
      qvfail(qvrc_optfail, 0);
    }
    if (sem) {
      qvlogtext("    New effect -- add it to the effect chain", -1, 0);
      qvlogeol();
      zeffdump(effect);
    }
    // Only effects not found in the chain get here, so in this mode a statement may still name an
    // effect that is already chained.
    if (stmtmode == 1 && uses_variables(effect)) {
      const qvstmt *stmt = ctl->current;
      qvmsg(qvcat_effects,
            ep->defslot == qrn_slot_continuous ? msg_effect_variables_in_continuous_slot
                                               : msg_effect_variables_in_class_slot,
            zeffstmtnamelen(stmt), stmt != nullptr ? stmt->name : "");
      qvstmtslot *reg = zeffslot(ctl->first, ep->defslot);
      // Cuts the slot back to its length at regstart: with regstart 3 and 5 entries, the last two
      // go. Active trees are told of the same cut.
      if (reg != nullptr && reg->n.count > ep->regstart) {
        if (ep->treesactive) zefftree_slotdrop(ep, ep->defslot, ep->regstart);
        reg->n.count = ep->regstart;
      }
      refuse_effect(efa);
      return -1;
    }
    if (ep->needeffect && effect->ncont > 0 && effect->kind == zeff_plain && !step_has_effect_statement()) {
      qvmsg(qvcat_effects, msg_effect_needs_effect_statement);
      refuse_effect(efa);
      ep->termhead = nullptr;
      ep->termtail = &ep->termhead;
      return -1;
    }
  } else {
    if (sem) {
      qvlogtext("Duplicate", -1, 0);
      qvlogeol();
      qvlogeol();
      zeffdump(equal);
    }
    *found = equal;
    return 0;
  }

  // A maxorder of 0 means no limit. Crossed, nested and continuous variables all count, so with
  // maxorder 2 an effect a*b(c) has 3 and is not taken. An equal effect already chained has been
  // returned before this test.
  if (ep->maxorder != 0 && effect->ncont + effect->ncross + effect->nnest > ep->maxorder) {
    *found = nullptr;
    return 0;
  }
  *found = effect;
  // In this mode the effect is reported as new but joins neither chain, index nor count.
  if (stmtmode == 2) return 1;
  // Chain, index and count must change together, since the next search is given all three.
  zeffappend(eftail, effect);
  zeffindexadd(index, effect);
  *count += 1;
  return 1;
}

void zeffstmtadd(qvstmt *stmt, int32_t slot, zeffspec *effect) { zeffstmtput(stmt, slot, effect, 0); }

// A nonzero isnew skips the search for repeats, so pass it only for an effect that cannot be in
// the vector yet.
void zeffstmtput(qvstmt *stmt, int32_t slot, zeffspec *effect, int32_t isnew) {
  zeffparse *ep = zeffstate();
  qvstmtslot *s = zeffslot(stmt, slot);
  if (effect == nullptr || s == nullptr) return;
  zeffspec **vector = static_cast<zeffspec **>(s->data);
  if (isnew) {
    // Just chained, so in no vector yet: the search would only make a bar quadratic.
  } else if (ep->treesactive) {
    if (zefftree_stmthas(ep, effect)) return;
  } else if (!keeps_repeats(stmt)) {
    for (int32_t i = 0; i < s->n.count; ++i) {
      // Comparing addresses is enough for chained effects, because ADDEFF hands back the one
      // already chained instead of an equal copy.
      if (vector[i] == effect) return;
    }
  }
  if (s->n.count >= zeff_statement_limit) {
    qvmsg(qvcat_effects, msg_effect_statement_limit, zeff_statement_limit);
    qvfail(qvrc_optfail, 0);
  }
  if (s->n.count + 1 > s->n.capacity) {
    // Capacity runs 10, 20, 40 and so on. The vector pointer is read again after growing because
    // the block may have moved.
    const int32_t cap = s->n.capacity == 0 ? 10 : s->n.capacity * 2;
    s->data = zeffgrow(s->data, s->n.capacity, cap, sizeof(zeffspec *));
    s->n.capacity = cap;
    vector = static_cast<zeffspec **>(s->data);
  }
  vector[s->n.count++] = effect;
  s->given = 3;
  s->mark = 11;
  s->type = qvslot_effects;
  s->elemsize = sizeof(zeffspec *);
  if (ep->treesactive) zefftree_stmtadd(ep, effect);
}

// Returns what ADDEFF returns, or -1 when the step has errors. A refusal clears only the local
// copy of the pointer, so after -1 the caller must not use effect again.
int32_t zeffaddsingle(zeffspec *effect, int32_t varnum) {
  zparsectl *ctl = zeffctl();
  zeffparse *ep = zeffstate();
  zeffspec *added = effect;
  const int32_t r =
      ADDEFF(&added, &ep->chainhead, &ep->chaintail, &ep->cur, &ep->chainindex, &ep->chaincount, ep->stmtmode);
  if (r < 0) return -1;
  if (r == 1) {
    if (varnum == -1) {
      zeffname(effect);
    } else {
      // A variable of a list keeps its own name, never shortened.
      const char *name = "";
      int32_t len = 0;
      // New variables are numbered downwards from zeff_newbase: that number itself is entry 0 of
      // newtab, one less is entry 1.
      if (varnum <= zeff_newbase) {
        name = ep->newtab[zeff_newbase - varnum];
        len = zstrlen(name);
      } else if (ep->factorslot != 0) {
        const qvstmtslot *f = zeffslot(ctl->first, ep->factorslot);
        if (f != nullptr) zeffnameat(f->data, varnum, &name, &len);
      } else if (const qvvardesc *desc = zeffdesc(varnum); desc != nullptr) {
        name = desc->name;
        len = desc->namelen;
      }
      // The effect gets its own pool copy, so its name does not depend on the table it came from.
      // When no name was found, len is 0 and nothing is copied.
      char *copy = static_cast<char *>(zpoolalloc(zeffpool(), len + 1));
      if (copy == nullptr) qvfail(qvrc_nomem, 0);
      if (len > 0) std::memcpy(copy, name, static_cast<size_t>(len));
      effect->name = copy;
      effect->namelen = len;
      effect->namecap = len + 1;
    }
  } else if (ep->cur != nullptr && ep->cur->kind == zeff_respctx) {
    zeffname(ep->cur);
  }
  // Beyond the order limit nothing was settled on: nothing joins the statement's vector.
  if (ep->cur != nullptr) zeffstmtput(ctl->current, ctl->effslot, ep->cur, r == 1);
  if (ctl->errors != 0) return -1;
  trace_settled(ep->cur);
  return r;
}

}  // extern "C"
