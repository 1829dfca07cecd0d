// Resolving the names of an effect to variable numbers and the numbers to roles, with the
// registration of model variables in the first statement node's lists.
#include <cstring>

#include "base/messages.h"
#include "base/services.h"
#include "base/text.h"
#include "host/failure.h"
#include "levels/effintern.h"
#include "levels/efftrees.h"

namespace {

// Equal as typed, or equal without trailing blanks, both without regard to letter case.
bool same_name(const char *a, int32_t lena, const char *b, int32_t lenb) {
  // The lengths as given are tried first. The second test cuts both names, so a padded table entry
  // such as "AB  " (4) and a typed "AB" (2) meet at length 2.
  if (lena == lenb && zcollcmp(a, lena, b, lenb, nullptr) == 0) return true;
  const int32_t ta = static_cast<int32_t>(zlenblank(a, static_cast<uint64_t>(lena)));
  const int32_t tb = static_cast<int32_t>(zlenblank(b, static_cast<uint64_t>(lenb)));
  return ta == tb && zcollcmp(a, ta, b, tb, nullptr) == 0;
}

// New names get numbers counting down from zeff_newbase: the name at index i has zeff_newbase - i.
// A repeated name gets the number it had before, so equal names share one variable. zeffsinglevar
// turns the number back into an index the same way.
int32_t new_name_number(zeffparse *ep, const char *name, int32_t length) {
  for (int32_t i = 0; i < ep->newcount; ++i) {
    // Lengths must agree exactly, so trailing blanks count here, unlike in same_name.
    if (zstrlen(ep->newtab[i]) == length && qvnamecmp(ep->newtab[i], name, length) == 0) {
      return zeff_newbase - i;
    }
  }
  ep->newtab = static_cast<char **>(zeffgrow(ep->newtab, ep->newcount, ep->newcount + 1, sizeof(char *)));
  char *copy = static_cast<char *>(zpoolalloc(zeffpool(), length + 1));
  if (copy == nullptr) qvfail(qvrc_nomem, 0);
  std::memcpy(copy, name, static_cast<size_t>(length));
  const int32_t index = ep->newcount++;
  ep->newtab[index] = copy;
  const int32_t number = zeff_newbase - index;
  // Numbers from zeff_cefbase downwards stand for EFFECT-statement names, so a new name that
  // reaches that value could no longer be told from one. The number is still returned; callers
  // learn of the failure from the error status.
  if (number == zeff_cefbase) {
    qvmsg(qvcat_effects, msg_effect_too_many_new_names, 9999998);
    zeffstatus(qvrc_stmtfail);
  }
  return number;
}

// Appends an int32 to a growable statement slot and returns its index.
int32_t slot_append(qvstmtslot *slot, int32_t value) {
  // A missing slot is an internal error and ends the parse through qvfail, so callers may pass the
  // result of zeffslot unchecked.
  if (slot == nullptr) {
    qvbug("effect parser: the statement has no such value slot");
    qvfail(qvrc_stmtfail, 0);
  }
  slot->given = 3;
  slot->mark = 11;
  const int32_t index = qvarradd(slot, sizeof(int32_t));
  if (index < 0) qvfail(index == -1 ? qvrc_stmtfail : qvrc_nomem, 0);
  static_cast<int32_t *>(slot->data)[index] = value;
  return index;
}

// Finds a variable number in a slot of the first statement, through the tree when trees are on and
// by a linear scan otherwise. Both ways return the index in the slot, or -1.
int32_t slot_find(zeffparse *ep, int32_t slotnum, int32_t varnum) {
  if (ep->treesactive) return zefftree_slotfind(ep, slotnum, varnum);
  const qvstmtslot *s = zeffslot(zeffctl()->first, slotnum);
  if (s == nullptr || s->data == nullptr) return -1;
  const int32_t at = zfwfind(s->data, s->n.count, &varnum, sizeof varnum);
  // zfwfind reports a miss as the element count, which is turned into -1 here.
  return at < s->n.count ? at : -1;
}

}  // namespace

extern "C" {

// Tries the sources in a fixed order: the factor list if one is in force, then the data set, the
// EFFECT-statement names and finally new names. The sign and range of the result tell the source:
// positive for the data set, negative for the other two. Outside factor mode a failure gives 0, so
// callers check the control block's error status.
int32_t zeffvarnum(void *, const char *name, int32_t length, int32_t *iseffect) {
  zparsectl *ctl = zeffctl();
  zeffparse *ep = zeffstate();
  *iseffect = 0;

  // With factors in force a name is just its position in the factor list. Position 0 is valid, so
  // a miss is -1 here and not 0, and no other source is tried.
  if (ep->factorslot != 0) {
    const qvstmtslot *f = zeffslot(ctl->first, ep->factorslot);
    const int32_t at = f != nullptr ? zeffnameindex(f->data, f->n.count, name, length) : -1;
    if (at >= 0) return at;
    qvmsg(qvcat_effects, msg_effect_not_a_factor, length, name);
    zeffstatus(qvrc_stmtfail);
    return -1;
  }

  int32_t varnum = 0;
  // A findvar routine in the parse state replaces the data set search entirely; the two are not
  // combined.
  if (ep->findvar != nullptr) {
    varnum = ep->findvar(ctl->dataset, name, length);
  } else if (ctl->dataset != nullptr) {
    qvvarfind(ctl->dataset, name, length, &varnum, 0);
  }
  if (varnum != 0) return varnum;

  for (int32_t i = 0; i < ep->cefcount; ++i) {
    if (!same_name(ep->ceftab[i], zstrlen(ep->ceftab[i]), name, length)) continue;
    // The subtraction is done in 64 bits so that the range test sees the true value before it is
    // narrowed to int32_t.
    const int64_t number = int64_t{zeff_cefbase} - i;
    if (number <= INT32_MIN) {
      qvmsg(qvcat_effects, msg_effect_too_many_statement_names, 9999999);
      zeffstatus(qvrc_stmtfail);
      return 0;
    }
    *iseffect = 1;
    return static_cast<int32_t>(number);
  }

  // New names come last, so a misspelt name becomes a new variable only where the state permits
  // new names; elsewhere it is an error.
  if (ep->newnames) return new_name_number(ep, name, length);

  const qvstmt *stmt = ctl->current;
  if (ep->cur != nullptr && ep->cur->kind == zeff_respctx) {
    qvmsg(qvcat_effects, msg_effect_statement_variable_not_found, length, name, zeffstmtnamelen(stmt),
          stmt != nullptr ? stmt->name : "");
  } else {
    qvmsg(qvcat_effects, msg_effect_variable_not_found, length, name);
  }
  zeffstatus(qvrc_stmtfail);
  return 0;
}

// With a null token, name and length are taken as the caller filled them in. Otherwise both are
// written, and name must have room for 33 bytes.
int32_t zefftokvar(const qvtoken *token, char *name, int32_t *length, int32_t *iseffect) {
  if (token != nullptr) {
    int32_t n = qvtokname(token, name, 102);
    // A result of -1 counts as a full 32 characters. The limits after it keep n within 0 to 32, so
    // the terminator stays inside the buffer.
    if (n == -1) n = 32;
    if (n < 0) n = 0;
    if (n > 32) n = 32;
    name[n] = '\0';
    *length = n;
  }
  return zeffvarnum(nullptr, name, *length, iseffect);
}

// Resolves a response name to an index, or returns -1 with the error status set. The index refers
// to the statement's own response list if it has one, and otherwise to the class slot of the first
// statement.
int32_t zeffrespvar(const qvtoken *token) {
  zparsectl *ctl = zeffctl();
  zeffparse *ep = zeffstate();
  char name[33];
  int32_t len = qvtokname(token, name, 100);
  if (len == -1) len = 32;
  if (len < 0 || len > 32) len = len < 0 ? 0 : 32;
  name[len] = '\0';

  const qvstmt *stmt = ctl->current;
  const qvstmtslot *responses = zeffslot(ctl->current, zeff_slot_responses);
  // Once the statement has responses, a name outside that list is an error; the data set is not
  // consulted.
  if (responses != nullptr && responses->n.count > 0 && responses->data != nullptr) {
    const int32_t at = zeffnameindex(responses->data, responses->n.count, name, len);
    if (at >= 0) return at;
    qvmsg(qvcat_effects, msg_effect_not_a_response, len, name, zeffstmtnamelen(stmt), stmt->name);
    zeffstatus(qvrc_stmtfail);
    return -1;
  }
  int32_t iseffect = 0;
  const int32_t varnum = zefftokvar(token, name, &len, &iseffect);
  // The status is tested before the number is used, because a failed look-up returns 0, which
  // zeffvarrole would register like a real variable.
  if (ctl->errors != 0) return -1;
  int32_t entry = 0;
  if (zeffvarrole(varnum, ep->defslot, &entry, iseffect) == zrole_class) return entry;
  qvmsg(qvcat_effects, msg_effect_not_class_response, len, name);
  zeffstatus(qvrc_stmtfail);
  return -1;
}

// What entry means depends on the role returned. For continuous and class variables it is the
// index in the slot; in factor mode, and for effect names and new names, it is the number passed
// in.
int32_t zeffvarrole(int32_t varnum, int32_t slot, int32_t *entry, int32_t iseffect) {
  zparsectl *ctl = zeffctl();
  zeffparse *ep = zeffstate();
  if (ep->factorslot != 0) {
    *entry = varnum;
    return zrole_class;
  }
  // This must come before the sign test: effect names have negative numbers too and would
  // otherwise pass for new names.
  if (iseffect) {
    *entry = varnum;
    return zrole_effect;
  }
  if (varnum < 0) {
    *entry = varnum;
    return zrole_new;
  }

  int32_t role = zrole_none;
  // Slot 1 is searched first, so a variable listed in both slots counts as continuous.
  int32_t at = slot_find(ep, 1, varnum);
  if (at >= 0) {
    role = zrole_cont;
  } else if ((at = slot_find(ep, 2, varnum)) >= 0) {
    role = zrole_class;
  } else {
    // A variable seen for the first time is appended to the slot the caller chose, and that slot
    // number serves as its role. The tree is told after the append, so list and tree agree on the
    // index.
    at = slot_append(zeffslot(ctl->first, slot), varnum);
    if (ep->treesactive) zefftree_slotadd(ep, slot, varnum, at);
    role = slot;
  }
  *entry = at;

  if (ep->cur != nullptr && ep->cur->kind == zeff_respctx) {
    qvstmtslot *used = zeffslot(ctl->current, zeff_slot_respclass);
    const int32_t n = used != nullptr ? used->n.count : 0;
    // Each slot index is recorded once for the statement, however often its effects name the
    // variable.
    if (used == nullptr || used->data == nullptr || zfwfind(used->data, n, &at, sizeof at) == n) {
      slot_append(used, at);
    }
  }
  return role;
}

// Reduces a term used as the end of a range to its one variable and returns its role, or
// zrole_none with an error. The name stays empty if no descriptor is found.
int32_t zeffsinglevar(zeffspec *term, const char **name, int32_t *length, int32_t *varnum, int32_t *entry) {
  zparsectl *ctl = zeffctl();
  zeffparse *ep = zeffstate();
  if (term->ncont + term->ncross + term->nnest != 1) {
    qvmsg(qvcat_effects, msg_effect_range_end_not_single);
    zeffstatus(qvrc_stmtfail);
    return zrole_none;
  }
  *name = "";
  *length = 0;
  if (ep->factorslot != 0) {
    if (term->ncross != 1) {
      qvmsg(qvcat_effects, msg_effect_range_end_not_single);
      zeffstatus(qvrc_stmtfail);
      return zrole_none;
    }
    *entry = *varnum = term->cross[0];
    const qvstmtslot *f = zeffslot(ctl->first, ep->factorslot);
    if (f != nullptr) zeffnameat(f->data, *entry, name, length);
    return zrole_class;
  }

  int32_t role = zrole_cont;
  if (term->ncont == 1) {
    *entry = term->cont[0];
  } else if (term->ncross == 1) {
    *entry = term->cross[0];
    role = zrole_class;
  } else {
    qvmsg(qvcat_effects, msg_effect_range_end_not_single);  // a nesting variable alone is no range end
    zeffstatus(qvrc_stmtfail);
    return zrole_none;
  }

  const int32_t e = *entry;
  if (e >= 0) {
    *varnum = zeffslotvar(role, e);
    const qvvardesc *desc = zeffdesc(*varnum);
    if (desc != nullptr) {
      *name = desc->name;
      *length = desc->namelen;
    }
    return role;
  }
  // Past this test e lies above zeff_cefbase and belongs to a new name, so zeff_newbase - e is its
  // index: zeff_newbase - 2 leads to newtab[2].
  if (e <= zeff_cefbase) {
    qvmsg(qvcat_effects, msg_effect_mixed_lists);
    qvfail(qvrc_stmtfail, 0);
  }
  *varnum = e;
  *name = ep->newtab[zeff_newbase - e];
  *length = zstrlen(*name);
  return zrole_new;
}

// Takes back the registration of a variable that no effect in the chain uses, unless the state
// asks to keep registrations.
void zeffvarused(zeffspec *, int32_t entry, int32_t varnum) {
  zparsectl *ctl = zeffctl();
  zeffparse *ep = zeffstate();
  if (ep->keepreg) return;
  for (const zeffspec *c = ep->chainhead; c != nullptr; c = c->next) {
    const bool cont = ep->defslot == qrn_slot_continuous;
    const int32_t n = cont ? c->ncont : c->ncross;
    const int32_t *list = cont ? c->cont : c->cross;
    if (zfwfind(list, n, &entry, sizeof entry) < n) return;
  }
  qvstmtslot *s = zeffslot(ctl->first, ep->defslot);
  if (s == nullptr || s->data == nullptr) return;
  const int32_t at = zfwfind(s->data, s->n.count, &varnum, sizeof varnum);
  if (at >= s->n.count) return;
  // The tree is trimmed first because it reads the numbers to remove from the slot, up to the old
  // count.
  if (ep->treesactive) zefftree_slotdrop(ep, ep->defslot, at);
  // This cuts off the variable and everything registered after it: with 5 entries and the variable
  // at 3, entries 3 and 4 both go.
  s->n.count = at;
}

}  // extern "C"
