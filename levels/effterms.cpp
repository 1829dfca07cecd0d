// The actions of one term: its start, its crossed and nesting names, the value of a
// name=value nesting, its end, and the closing of an effect that a statement adds alone.
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "base/text.h"
#include "host/failure.h"
#include "levels/effactions.h"
#include "levels/effintern.h"
#include "levels/efftrees.h"

namespace {

// With cur null, the actions still to come for this term return at once.
void drop_current(zeffparse *ep) {
  zefffree(nullptr, ep->cur);
  ep->cur = nullptr;
}

// A name followed by a colon stands for the first variable whose name begins with it.
// Returns that variable's number, or 0 after a failure.
int32_t prefix_first_variable(zeffparse *ep, const qvtoken *token) {
  zparsectl *ctl = zeffctl();
  ep->prefixtok = zefftokkeep(token);
  int32_t ranges = 0;
  // Adds up the list forms from zform_bar to zform_charrange seen so far in the item.
  for (int32_t f = zform_bar; f <= zform_charrange; ++f) ranges += ep->listforms[f];
  // A colon list cannot be joined with those forms, nor stand to the right of an asterisk.
  // crosstok holds the token that followed the last asterisk.
  if (ranges != 0 || zefftoksame(token, ep->crosstok)) {
    qvmsg(qvcat_effects, msg_effect_colon_list_combined);
    zeffstatus(qvrc_stmtfail);
    return 0;
  }
  const char *name = ep->prefixtok->text;
  int32_t len = ep->prefixtok->token.length;
  zeffunquote(&name, &len);
  if (ctl->dataset == nullptr) {
    qvmsg(qvcat_effects, msg_effect_list_needs_data);
    zeffstatus(qvrc_stmtfail);
    return 0;
  }
  qvstmtslot list{};
  const int32_t status = qvvarlist(ctl->dataset, &list, 3, 0, name, len, nullptr, 0, 6);
  if (list.n.count <= 0 || list.data == nullptr) {
    // The host tells why nothing matched; an empty expansion fails the statement.
    qvvarlistmsg(ctl, ctl->dataset, 0, name, len, nullptr, 0, &list, 0, 6, status);
    zeffstatus(qvrc_stmtfail);
    return 0;
  }
  // Only the first match is returned here; prefixtok stays in the state and still holds the
  // prefix.
  return static_cast<const int32_t *>(list.data)[0];
}

}  // namespace

void zeffact_begin(zeffparse *ep) {
  // The effect of an earlier term has moved to the term list or the chain by now.
  ep->cur = zeffnew(1);
  // The tree of single names covers one item at a time, so it starts afresh in a new pool.
  if (ep->treesactive) zefftree_newitem(ep);
}

// Adds one crossed name to the current term, looking ahead for a colon, which makes it a prefix,
// or an asterisk, which announces another factor.
void zeffact_cross(zeffparse *ep, void *parse, const qvtoken *token) {
  zeffspec *cur = ep->cur;
  if (cur == nullptr) return;
  // Response terms use indexes from zeffrespvar. A negative one means the error is already
  // reported, and nothing is added.
  if (cur->kind == zeff_respctx) {
    const int32_t index = zeffrespvar(token);
    if (index >= 0) zeffaddvar(index, cur, zrole_class, nullptr);
    return;
  }

  void *cursor = qvstmtcur(parse);
  const qvtoken *next = qvtoknext(cursor, token, parse);
  if (zefftokis(next, ';')) qvtokend(cursor);

  int32_t varnum = 0;
  int32_t iseffect = 0;
  if (zefftokis(next, ':')) {
    varnum = prefix_first_variable(ep, token);
  } else {
    char name[33];
    int32_t len = 0;
    varnum = zefftokvar(token, name, &len, &iseffect);
  }
  if (zeffctl()->errors != 0) {
    drop_current(ep);
    return;
  }

  int32_t entry = 0;
  // In statement mode 2 an unregistered variable goes to the class slot, whatever the default slot
  // is.
  const int32_t role = zeffvarrole(varnum, ep->stmtmode == 2 ? zrole_class : ep->defslot, &entry, iseffect);
  // Cleared only now, because prefix_first_variable above compares against the value left by the
  // previous name. In A*B: the step for A stores B, and the step for B then finds itself there and
  // is refused.
  ep->crosstok = nullptr;
  if (zefftokis(next, '*')) {
    const qvtoken *after = qvtoknext(cursor, next, parse);
    if (zefftokis(after, ';')) qvtokend(cursor);
    ep->crosstok = zefftokkeep(after);
  }
  zeffaddvar(entry, cur, role, nullptr);
}

void zeffact_nest(zeffparse *ep, const qvtoken *token) {
  zeffspec *cur = ep->cur;
  if (cur == nullptr) return;
  int32_t entry = 0;
  int32_t role = zrole_class;
  if (cur->kind == zeff_respctx) {
    entry = zeffrespvar(token);
    if (entry < 0) return;
  } else {
    char name[33];
    int32_t len = 0;
    int32_t iseffect = 0;
    const int32_t varnum = zefftokvar(token, name, &len, &iseffect);
    if (zeffctl()->errors != 0) return;
    // New names lie at zeff_newbase or below and effect names lower still, so this one test turns
    // away both.
    if (varnum <= zeff_newbase) {
      qvmsg(qvcat_effects, msg_effect_nesting_not_in_data, len, name);
      zeffstatus(qvrc_stmtfail);
      return;
    }
    role = zeffvarrole(varnum, ep->defslot, &entry, iseffect);
  }
  // Kept for zeffact_value, which is told only that a value follows and takes the variable from
  // here.
  cur->mark = entry;
  if (role == zrole_cont) {
    qvmsg(qvcat_effects, msg_effect_continuous_nesting);
    zeffstatus(qvrc_stmtfail);
    return;
  }
  zeffaddvar(entry, cur, zrole_nest, nullptr);
}

// Turns the nesting variable just added by zeffact_nest into one with a value, so it must run
// after that action.
void zeffact_value(zeffparse *ep) {
  zeffspec *cur = ep->cur;
  if (cur == nullptr) return;
  // A full array grows by 5 values at a time, before zeffaddvar stores another.
  if (cur->values != nullptr && cur->nvalues == cur->capvalues) {
    cur->values =
        static_cast<zeffvalue *>(zeffgrow(cur->values, cur->capvalues, cur->capvalues + 5, sizeof(zeffvalue)));
    cur->capvalues += 5;
  }
  char value[16];
  // Values are 16 characters padded with blanks and carry no terminator; a longer number text is
  // cut at 16.
  std::memset(value, ' ', sizeof value);
  const qvstmtslot *s = zeffslot(zeffctl()->current, zeff_slot_nestvalue);
  if (s != nullptr && s->type == qvslot_number) {
    char text[64] = {};
    qvnumtext(s->n.num, -16, 99, text);
    for (size_t i = 0; i < sizeof value && text[i] != '\0'; ++i) value[i] = text[i];
  } else if (s != nullptr && s->data != nullptr) {
    zfixcpy(static_cast<const char *>(s->data), s->n.count, value, sizeof value);
  }
  const int32_t entry = cur->mark;
  zeffaddvar(entry, cur, zrole_nestv, value);
  // The variable now stands in nestv, so its plain entry is removed. With nest 3, 5, 7 and entry
  // 5, at is 1, one element moves down, and 3, 7 remain.
  const int32_t at = zfwfind(cur->nest, cur->nnest, &entry, sizeof entry);
  if (at < cur->nnest) {
    std::memmove(cur->nest + at, cur->nest + at + 1, sizeof(int32_t) * (cur->nnest - at - 1));
    cur->nnest -= 1;
  }
}

// Files an effect that stands alone in the chain and then in the current statement's own list.
void zeffact_close(zeffparse *ep) {
  zparsectl *ctl = zeffctl();
  zeffspec *effect = ep->cur;
  if (effect == nullptr) return;
  if (ep->defslot == 2 && zeffstmtis(ctl->current, "MODEL", 1) && ctl->effslot == 4) {
    effect->mark = zeff_stmtmark;
  }
  zeffspec *found = nullptr;
  const int32_t r =
      ADDEFF(&effect, &ep->chainhead, &ep->chaintail, &found, &ep->chainindex, &ep->chaincount, ep->stmtmode);
  // The effect now belongs to the chain or is disposed of below, so the state must let go of it.
  ep->cur = nullptr;
  if (r < 0) return;
  // Zero means the chain did not take the effect, so it is freed here. In that case found may be
  // an equal effect already in the chain, and the statement is linked to that one.
  if (r == 0) {
    zefffree(nullptr, effect);
  } else {
    zeffname(found);
  }
  // Beyond the order limit nothing was found and nothing is added.
  if (found != nullptr) zeffstmtadd(ctl->current, ctl->effslot, found);
}

// Moves the finished term to the item's term list, where it waits for the item action.
void zeffact_term(zeffparse *ep) {
  zeffspec *cur = ep->cur;
  if (cur == nullptr) return;
  zeffappend(&ep->termtail, cur);
  if (zeffsem()) zeffdump(cur);
  ep->cur = nullptr;
  // A term of exactly one name, in whichever of the four lists, is also entered in the tree of
  // single names.
  if (ep->treesactive && cur->ncont + cur->ncross + cur->nnest + cur->nnestv == 1) {
    const int32_t entry = cur->ncont    ? cur->cont[0]
                          : cur->ncross ? cur->cross[0]
                          : cur->nnest  ? cur->nest[0]
                                        : cur->nestv[0];
    zefftree_single(ep, entry);
  }
}
